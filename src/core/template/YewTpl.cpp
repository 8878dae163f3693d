#include "core/template/YewTpl.h"

#include "core/common/StringUtils.h"
#include "core/common/TextLines.h"

#include <QFile>

namespace velmaro {

namespace {

enum class TTagKind { KVar, KBegin, KEnd };

struct TTag {
    TTagKind Kind;
    qsizetype Start; // first character of the tag
    qsizetype End;   // one past its last character
    QString Name;    // variable: lower-case name; begin: "@name[" in lower case
};

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsNameChar(char16_t c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Case-insensitive match of an ASCII literal (given in lower case) at data[i].
bool MatchLiteral(const QChar *data, qsizetype n, qsizetype i, QLatin1StringView lit)
{
    if (n - i < lit.size())
        return false;
    for (qsizetype k = 0; k < lit.size(); ++k) {
        if (AsciiLower(data[i + k].unicode()) != char16_t(uchar(lit[k].toLatin1())))
            return false;
    }
    return true;
}

QString LowerName(const QChar *data, qsizetype from, qsizetype to)
{
    QString s(to - from, Qt::Uninitialized);
    QChar *out = s.data();
    for (qsizetype k = from; k < to; ++k)
        out[k - from] = QChar(AsciiLower(data[k].unicode()));
    return s;
}

// "<!-- begin block NAME -->" / "<!-- end block NAME -->" at data[i]; returns the tag end
// or -1, and the name's bounds.
qsizetype MatchBlockTag(const QChar *data, qsizetype n, qsizetype i, QLatin1StringView head,
                        qsizetype &nameFrom, qsizetype &nameTo)
{
    if (!MatchLiteral(data, n, i, head))
        return -1;
    qsizetype j = i + head.size();
    nameFrom = j;
    while (j < n && IsNameChar(data[j].unicode()))
        ++j;
    nameTo = j;
    if (nameTo == nameFrom || !MatchLiteral(data, n, j, QLatin1StringView(" -->")))
        return -1;
    return j + 4;
}

// Finds every tag, leftmost first. Rendering only ever resumes scanning at the end of a tag
// (or at the start), so scanning once up front gives exactly the tags a fresh search from
// each resume point would find.
std::vector<TTag> ScanTags(const QString &text)
{
    static constexpr QLatin1StringView kBegin("<!-- begin block ");
    static constexpr QLatin1StringView kEnd("<!-- end block ");
    std::vector<TTag> tags;
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i].unicode();
        if (c == u'{') {
            qsizetype j = i + 1;
            if (j < n && IsAsciiLetter(data[j].unicode())) {
                while (j < n && IsNameChar(data[j].unicode()))
                    ++j;
                if (j < n && data[j].unicode() == u'}') {
                    tags.push_back({TTagKind::KVar, i, j + 1, LowerName(data, i + 1, j)});
                    i = j + 1;
                    continue;
                }
            }
        } else if (c == u'<') {
            qsizetype from = 0;
            qsizetype to = 0;
            qsizetype end = MatchBlockTag(data, n, i, kBegin, from, to);
            if (end >= 0) {
                tags.push_back({TTagKind::KBegin, i, end,
                                QLatin1Char('@') + LowerName(data, from, to) + QLatin1Char('[')});
                i = end;
                continue;
            }
            end = MatchBlockTag(data, n, i, kEnd, from, to);
            if (end >= 0) {
                tags.push_back({TTagKind::KEnd, i, end, QString()});
                i = end;
                continue;
            }
        }
        ++i;
    }
    return tags;
}

} // namespace

bool TYewTpl::LoadTpl(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    LoadTplFromString(DecodeTextFile(bytes));
    return true;
}

void TYewTpl::LoadTplFromString(const QString &strText)
{
    m_sTplString = SplitTextLines(strText);
}

namespace {
constexpr size_t KLinearValues = 16; // beyond this many values an instance is indexed
}

const QString *TYewTpl::TInstance::Find(const QString &strFoldedName) const
{
    if (Values.size() > KLinearValues) {
        const auto it = Index.constFind(strFoldedName);
        return it == Index.cend() ? nullptr : &Values[size_t(*it)].second;
    }
    for (const auto &[name, value] : Values) {
        if (name == strFoldedName)
            return &value;
    }
    return nullptr;
}

void TYewTpl::TInstance::AddFirst(QString strFoldedName, const QString &strValue)
{
    if (Find(strFoldedName))
        return; // the first value set under a name wins
    Values.emplace_back(std::move(strFoldedName), strValue);
    if (Values.size() == KLinearValues + 1) {
        for (size_t i = 0; i < Values.size(); ++i)
            Index.insert(Values[i].first, int(i));
    } else if (Values.size() > KLinearValues + 1) {
        Index.insert(Values.back().first, int(Values.size() - 1));
    }
}

int TYewTpl::InstanceAt(const QString &strFoldedPath)
{
    const auto it = m_oIndex.constFind(strFoldedPath);
    if (it != m_oIndex.cend())
        return *it;
    const int index = int(m_oVariables.size());
    m_oIndex.insert(strFoldedPath, index);
    m_oVariables.emplace_back();
    return index;
}

const TYewTpl::TInstance *TYewTpl::FindInstance(const QString &strFoldedPath) const
{
    const auto it = m_oIndex.constFind(strFoldedPath);
    return it == m_oIndex.cend() ? nullptr : &m_oVariables[size_t(*it)];
}

void TYewTpl::SetVar(const QString &inToken, const QString &inValue)
{
    if (m_aBlockLevel > KMaxBlockDepth)
        return; // inside an ignored, too deeply nested instance
    if (m_iCurInstance < 0)
        m_iCurInstance = InstanceAt(m_sCurBlock.toCaseFolded());
    TInstance &inst = m_oVariables[size_t(m_iCurInstance)];
    static constexpr QLatin1StringView kEscapedQuote("\\'");
    if (inValue.contains(kEscapedQuote)) {
        QString value = inValue;
        value.replace(kEscapedQuote, QLatin1StringView("'"));
        inst.AddFirst(inToken.toCaseFolded(), value);
    } else {
        inst.AddFirst(inToken.toCaseFolded(), inValue);
    }
}

void TYewTpl::BeginBlock(const QString &inBlockToken)
{
    if (m_aBlockLevel >= KMaxBlockDepth) {
        ++m_aBlockLevel; // counted only, so that the matching EndBlock stays balanced
        return;
    }
    ++m_aBlockLevel;
    const QString key = m_sCurBlock + QLatin1Char('@') + inBlockToken;
    int &index = m_aBlockIndex[size_t(m_aBlockLevel)];
    if (m_sLastBlockName.startsWith(key, Qt::CaseInsensitive))
        ++index;
    else
        index = 0;
    m_sLastBlockName = key;
    m_sCurBlock = key + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    m_iCurInstance = InstanceAt(m_sCurBlock.toCaseFolded());
    m_oVariables[size_t(m_iCurInstance)].bBegun = true;
}

void TYewTpl::EndBlock(const QString &)
{
    if (m_aBlockLevel <= 0)
        return; // nothing is open
    if (m_aBlockLevel > KMaxBlockDepth) {
        --m_aBlockLevel;
        return;
    }
    const qsizetype at = InStrRev(m_sCurBlock, QStringLiteral("@"));
    m_sCurBlock.truncate(at < 0 ? 0 : at);
    m_iCurInstance = -1;
    --m_aBlockLevel;
}

QString TYewTpl::GetVar(const QString &inCurBlock, const QString &inToken) const
{
    const TInstance *inst = FindInstance(inCurBlock.toCaseFolded());
    const QString *value = inst ? inst->Find(inToken.toCaseFolded()) : nullptr;
    return value ? *value : QString();
}

qsizetype TYewTpl::InStrRev(const QString &OrgStr, const QString &FindStr)
{
    if (FindStr.isEmpty())
        return -1;
    return OrgStr.lastIndexOf(FindStr);
}

void TYewTpl::MakeHtml()
{
    QString text;
    {
        qsizetype total = 0;
        for (const QString &line : std::as_const(m_sTplString))
            total += line.size() + 2;
        text.reserve(total);
        for (const QString &line : std::as_const(m_sTplString)) {
            text += line;
            text += QLatin1StringView("\r\n");
        }
    }
    const std::vector<TTag> tags = ScanTags(text);
    const qsizetype nTags = qsizetype(tags.size());
    const QStringView view(text);

    struct TLevel {
        qsizetype Tag;       // next tag to look at
        qsizetype Pos;       // scan position in the text
        qsizetype EndTag;    // tag and position just after the last end tag closed here
        qsizetype EndPos;
        bool bOutput;
        int Counter;         // instance of the block being repeated one level down
        qsizetype PathLen;   // length of the path before this level's segment
        const TInstance *Inst; // instance rendered at this level, null when output is off
    };

    QString out;
    out.reserve(text.size());
    QString path; // folded path of the instance being rendered
    std::vector<TLevel> levels;
    levels.push_back({0, 0, 0, 0, true, 0, 0, FindInstance(QString())});

    for (;;) {
        TLevel &lv = levels.back();
        if (lv.Tag >= nTags) {
            if (lv.bOutput)
                out += view.mid(lv.Pos);
            if (levels.size() == 1)
                break;
            // A block left open closes at the end of the text.
            TLevel &parent = levels[levels.size() - 2];
            ++parent.Counter;
            parent.EndTag = nTags;
            parent.EndPos = text.size();
            path.truncate(lv.PathLen);
            levels.pop_back();
            continue;
        }
        const TTag &tag = tags[size_t(lv.Tag)];
        switch (tag.Kind) {
        case TTagKind::KVar:
            if (lv.bOutput) {
                out += view.mid(lv.Pos, tag.Start - lv.Pos);
                if (lv.Inst) {
                    if (const QString *value = lv.Inst->Find(tag.Name))
                        out += *value;
                }
            }
            ++lv.Tag;
            lv.Pos = tag.End;
            break;
        case TTagKind::KBegin: {
            const int n = lv.Counter;
            if (lv.bOutput && n == 0)
                out += view.mid(lv.Pos, tag.Start - lv.Pos);
            const qsizetype pathLen = path.size();
            const TInstance *inst = nullptr;
            // Levels deeper than the limit are scanned with output off.
            if (qsizetype(levels.size()) <= KMaxBlockDepth) {
                path += tag.Name;
                path += QString::number(n);
                path += QLatin1Char(']');
                inst = FindInstance(path);
                if (inst && !inst->bBegun)
                    inst = nullptr;
            }
            if (!inst && n > 0) {
                // All instances done: continue after the block's end tag.
                path.truncate(pathLen);
                lv.Counter = 0;
                lv.Tag = lv.EndTag;
                lv.Pos = lv.EndPos;
                break;
            }
            const qsizetype next = lv.Tag + 1;
            levels.push_back({next, tag.End, next, tag.End, inst != nullptr, 0, pathLen, inst});
            break;
        }
        case TTagKind::KEnd: {
            if (levels.size() == 1) {
                ++lv.Tag; // an end tag with no open block is ordinary text
                break;
            }
            if (lv.bOutput)
                out += view.mid(lv.Pos, tag.Start - lv.Pos);
            TLevel &parent = levels[levels.size() - 2];
            ++parent.Counter;
            parent.EndTag = lv.Tag + 1;
            parent.EndPos = tag.End;
            path.truncate(lv.PathLen);
            levels.pop_back();
            break;
        }
        }
    }
    m_sHTML = std::move(out);
}

} // namespace velmaro
