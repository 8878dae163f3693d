/*
 * Keeps the list as plain lines and parses "name=value" on each access, so no second index has to
 * stay in step with the lines. Lookup, setting and indexed access all split a line at its first
 * "=": the name is the text before it, the value the text after. Text() and SetText() convert to
 * and from line-broken text; CommaText() and SetCommaText() convert to and from a comma-separated
 * form with double-quote quoting.
 */
#include "core/common/NameValueList.h"

namespace velmaro {

// The first "=" must sit exactly at strName.size() before the case-blind compare runs. A line
// without "=" (index -1) therefore never matches, and a name that itself holds "=" can never be
// found. Example: "Port" matches "port=80" but not "Ports=1".
int TNameValueList::IndexOfName(const QString &strName) const
{
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString &line = FLines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq == strName.size() && QStringView(line).left(eq).compare(strName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString TNameValueList::Value(const QString &strName) const
{
    const int i = IndexOfName(strName);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TNameValueList::SetValue(const QString &strName, const QString &strValue)
{
    const int i = IndexOfName(strName);
    // Only the first line of the name is removed; a later duplicate stays and is then what Value()
    // returns.
    if (strValue.isEmpty()) {
        if (i >= 0)
            FLines.removeAt(i);
        return;
    }
    const QString line = strName + QLatin1Char('=') + strValue;
    if (i >= 0)
        FLines[i] = line;
    else
        FLines.append(line);
}

QString TNameValueList::Name(int i) const
{
    const QString &line = FLines.at(i);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString TNameValueList::ValueFromIndex(int i) const
{
    const QString &line = FLines.at(i);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TNameValueList::Text() const
{
    QString text;
    for (const QString &line : FLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TNameValueList::SetText(const QString &strText)
{
    FLines.clear();
    qsizetype start = 0;
    const qsizetype n = strText.size();
    // A trailing line break adds no empty last line, and empty text gives no lines; "a\n\nb" gives
    // "a", "" and "b".
    while (start < n) {
        qsizetype i = start;
        while (i < n && strText.at(i) != QLatin1Char('\r') && strText.at(i) != QLatin1Char('\n'))
            ++i;
        FLines.append(strText.mid(start, i - start));
        // An LF right after a CR is swallowed with it, so CR LF counts as one break.
        if (i < n && strText.at(i) == QLatin1Char('\r'))
            ++i;
        else if (i < n) {
            start = i + 1; // lone LF
            continue;
        }
        if (i < n && strText.at(i) == QLatin1Char('\n'))
            ++i;
        start = i;
    }
}

namespace {
bool NeedsQuotes(const QString &line)
{
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if ((u >= 1 && u <= 32) || u == u',' || u == u'"')
            return true;
    }
    return false;
}

// NUL is not a break: it stays inside an item, so reading always moves on.
bool IsItemBreak(QChar c) { return (c.unicode() >= 1 && c.unicode() <= 32) || c == QLatin1Char(','); }
} // namespace

QString TNameValueList::CommaText() const
{
    // Without this, one empty line would give empty text, the same as an empty list; an empty list
    // still gives empty text.
    if (FLines.size() == 1 && FLines.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString &line = FLines.at(i);
        if (NeedsQuotes(line)) {
            QString quoted = line;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out += line;
        }
    }
    return out;
}

void TNameValueList::SetCommaText(const QString &strText)
{
    FLines.clear();
    const qsizetype n = strText.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && strText.at(i).unicode() >= 1 && strText.at(i).unicode() <= 32)
            ++i;
    };
    skipBlanks();
    // Example: a, "b,c" ,,d reads as "a", "b,c", "" and "d". Blanks around items are skipped, and
    // a comma straight after a comma gives an empty item.
    while (i < n) {
        QString item;
        if (strText.at(i) == QLatin1Char('"')) {
            // A quoted item runs to its closing quote, "" inside it stands for one quote, and a
            // missing closing quote takes the rest of the text.
            ++i;
            while (i < n) {
                if (strText.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && strText.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i; // closing quote
                    break;
                }
                item += strText.at(i++);
            }
        } else {
            const qsizetype begin = i;
            while (i < n && !IsItemBreak(strText.at(i)))
                ++i;
            item = strText.mid(begin, i - begin);
        }
        FLines.append(item);
        skipBlanks();
        if (i < n && strText.at(i) == QLatin1Char(',')) {
            ++i;
            if (i == n) {
                FLines.append(QString()); // a trailing comma adds a last empty item
                break;
            }
            skipBlanks();
        }
    }
}

} // namespace velmaro
