/*
 * Reads a page-colour block from a skin's leading comments and turns it into CSS custom properties
 * for a page. PageColours gives each colour's name, CSS variable and default. SkinPageLines takes
 * the name=value lines of the first leading comment headed "page". PageColourValue picks a
 * colour's last valid override or its default. PageSkinVariables and PageSkinStyleSheet build the
 * full variable list, plus color-scheme, and wrap it in a :root rule.
 */
#include "core/frame/PageColours.h"

#include <QRegularExpression>

namespace velmaro {

namespace {

// The comments a skin starts with, in order (text between "/*" and "*/", trimmed).
QStringList LeadingComments(const QString &strStyleSheet)
{
    QStringList comments;
    QStringView rest = QStringView(strStyleSheet).trimmed();
    // Stops at the first text that is not a comment, or at a comment that never closes.
    while (rest.startsWith(QLatin1StringView("/*"))) {
        const qsizetype end = rest.indexOf(QLatin1StringView("*/"), 2);
        if (end < 0)
            break;
        comments.append(rest.sliced(2, end - 2).trimmed().toString());
        rest = rest.sliced(end + 2).trimmed();
    }
    return comments;
}

// Relative luminance of a colour literal (0 black .. 1 white); -1 when it is none.
double Luminance(const QString &strColour)
{
    if (!IsPageColourLiteral(strColour))
        return -1;
    QString hex = strColour.mid(1);
    // Shorthand digits are doubled, so "#abc" becomes "aabbcc"; any alpha digits are past the
    // three channels read and are ignored.
    if (hex.size() <= 4) {
        QString wide;
        for (const QChar c : hex)
            wide += QString(2, c);
        hex = wide;
    }
    const auto channel = [&hex](int i) { return hex.mid(i * 2, 2).toInt(nullptr, 16) / 255.0; };
    // A weighted sum of the encoded channels, e.g. "#1f2430": 0.2126·0.122 + 0.7152·0.141 +
    // 0.0722·0.188 ≈ 0.14.
    return 0.2126 * channel(0) + 0.7152 * channel(1) + 0.0722 * channel(2);
}

} // namespace

const QList<TPageColour> &PageColours()
{
    // Output order of the variables follows this list.
    static const QList<TPageColour> colours{
        {"Background", "--bg", "#f5f6fa"},
        {"Surface", "--card", "#ffffff"},
        {"Text", "--ink", "#1f2430"},
        {"MutedText", "--muted", "#6c7384"},
        {"Accent", "--accent", "#e0402f"},
        {"AccentHover", "--accent-hover", "#c93626"},
        {"AccentText", "--accent-ink", "#ffffff"},
        {"Link", "--accent2", "#2f6fe0"},
        {"Line", "--line", "#e3e6ee"},
        {"AlternateRow", "--gray", "#f8f9fc"},
        {"HoverRow", "--hover", "#eef3ff"},
        {"PlayingRow", "--playing", "#fff1ee"},
        {"Button", "--button", "#eef1f7"},
        {"ButtonHover", "--button-hover", "#e4e9f4"},
        {"ButtonText", "--button-ink", "#1f2430"},
        {"Done", "--done", "#1c9c5a"},
        {"HeroStart", "--hero-start", "#fff5f2"},
        {"HeroEnd", "--hero-end", "#eef3ff"},
        {"PlayerBackground", "--player-bg", "#1f2430"},
        {"PlayerSurface", "--player-bg2", "#2a3040"},
        {"PlayerText", "--player-ink", "#f3f4f8"},
        {"PlayerMutedText", "--player-muted", "#a7adbd"},
        {"PlayerTrack", "--player-track", "#4a5063"},
    };
    return colours;
}

QStringList SkinPageLines(const QString &strStyleSheet)
{
    // "page" must be the comment's whole first line, in any case; a comment holding only "page"
    // has no newline and does not match.
    static const QRegularExpression head(QStringLiteral(R"(^page\s*\n)"), QRegularExpression::CaseInsensitiveOption);
    // Only the first matching comment counts, even when its lines give nothing.
    for (const QString &comment : LeadingComments(strStyleSheet)) {
        const QRegularExpressionMatch match = head.match(comment);
        if (!match.hasMatch())
            continue;
        QStringList lines;
        for (QStringView line : QStringView(comment).sliced(match.capturedEnd()).tokenize(u'\n')) {
            line = line.trimmed();
            const qsizetype eq = line.indexOf(u'=');
            // Lines without "=" or with an empty name are skipped; " Link = #fff " becomes
            // "Link=#fff".
            if (eq > 0)
                lines.append(line.left(eq).trimmed().toString() + u'=' + line.mid(eq + 1).trimmed().toString());
        }
        return lines;
    }
    return {};
}

bool IsPageColourLiteral(const QString &strValue)
{
    // Only 3, 4, 6 or 8 hex digits after "#"; colour names and functions such as rgb() are
    // refused.
    static const QRegularExpression literal(
        QStringLiteral(R"(^#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$)"));
    return literal.match(strValue).hasMatch();
}

QString PageColourValue(const QString &strStyleSheet, const QString &strName)
{
    QString value;
    for (const TPageColour &colour : PageColours())
        if (strName.compare(QLatin1StringView(colour.Name), Qt::CaseInsensitive) == 0)
            value = QLatin1StringView(colour.Default);
    // A name not in PageColours gives empty without looking at the skin.
    if (value.isEmpty())
        return value;
    // The last line of a name counts, as in a style sheet.
    for (const QString &line : SkinPageLines(strStyleSheet)) {
        const qsizetype eq = line.indexOf(u'=');
        const QString given = line.mid(eq + 1);
        // An invalid value leaves the earlier value in place rather than clearing it.
        if (line.left(eq).compare(strName, Qt::CaseInsensitive) == 0 && IsPageColourLiteral(given))
            value = given;
    }
    return value;
}

QList<std::pair<QString, QString>> PageSkinVariables(const QString &strStyleSheet)
{
    QList<std::pair<QString, QString>> variables;
    // Only literals come out: a value can neither end a rule nor load anything.
    for (const TPageColour &colour : PageColours())
        variables.append({QLatin1StringView(colour.Variable), PageColourValue(strStyleSheet, QLatin1StringView(colour.Name))});
    // With the default background "#f5f6fa" the luminance is well above 0.5, so the scheme is
    // light.
    const bool dark = Luminance(PageColourValue(strStyleSheet, QStringLiteral("Background"))) < 0.5;
    variables.append({QStringLiteral("color-scheme"), dark ? QStringLiteral("dark") : QStringLiteral("light")});
    return variables;
}

QString PageSkinStyleSheet(const QString &strStyleSheet)
{
    // The result reads ":root {\n  --bg: #f5f6fa;\n … color-scheme: light;\n}\n".
    QString css = QStringLiteral(":root {\n");
    for (const auto &[name, value] : PageSkinVariables(strStyleSheet))
        css += QStringLiteral("  ") + name + QStringLiteral(": ") + value + QStringLiteral(";\n");
    return css + QStringLiteral("}\n");
}

} // namespace velmaro
