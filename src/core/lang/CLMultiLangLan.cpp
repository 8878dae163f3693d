/*
 * Keeps one language in two forms: the raw lines (FData) and a parsed store of sections and
 * entries, looked up without regard to case. FbToApply marks lines that are newer than the parse,
 * and FbModified marks a parse that is newer than the lines. ApplyData parses and UpdateData
 * regenerates the lines from the store; each reader or writer calls whichever one it needs first.
 * A parsed entry keeps its whole source line plus the offsets of its trimmed key and value, and
 * the section index holds views into those lines, so an entry's line and its index entry must be
 * replaced together.
 */
#include "core/lang/CLMultiLangLan.h"

#include "core/common/NameValueList.h"
#include "core/common/StringUtils.h"
#include "core/common/TextLines.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace velmaro {

namespace {

// Blanks in the file's sense: every character up to and including the space (control
// characters and NUL too), so stray control bytes never become part of a key.
bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Returns a view into the same storage as s. Parse relies on this to turn the trimmed key and
// value into offsets within the raw line.
QStringView TrimBlanks(QStringView s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
    return s.sliced(from, to - from);
}

// Case-insensitive order, used by SortData for section names and for whole entry lines.
bool LessNoCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

// ---- the parsed store ------------------------------------------------------------------

void TCLMultiLangLan::TIniData::Clear()
{
    Sections.clear();
    Index.clear();
}

TCLMultiLangLan::TSection *TCLMultiLangLan::TIniData::Find(const QString &strName)
{
    // Index maps a case-folded name to a position in Sections. The returned pointer goes stale
    // once Add or Remove changes the vector.
    const auto it = Index.constFind(strName.toCaseFolded());
    return it == Index.cend() ? nullptr : &Sections[size_t(*it)];
}

TCLMultiLangLan::TSection &TCLMultiLangLan::TIniData::Add(const QString &strName)
{
    // Does not check for an existing name, so callers use Find first. A second Add of the same
    // name would point the index at the new section.
    Index.insert(strName.toCaseFolded(), int(Sections.size()));
    Sections.push_back(TSection{strName, {}, {}});
    return Sections.back();
}

void TCLMultiLangLan::TIniData::Remove(const QString &strName)
{
    const auto it = Index.constFind(strName.toCaseFolded());
    if (it == Index.cend())
        return;
    Sections.erase(Sections.begin() + *it);
    // Erasing shifts every later section down one place, so all positions are rebuilt.
    Reindex();
}

void TCLMultiLangLan::TIniData::Reindex()
{
    Index.clear();
    for (size_t i = 0; i < Sections.size(); ++i)
        Index.insert(Sections[i].Name.toCaseFolded(), int(i));
}

void TCLMultiLangLan::TSection::Reindex()
{
    // Index values are positions in Entries, so this must run again after the entries are
    // reordered, as SortData does.
    Index.clear();
    Index.reserve(qsizetype(Entries.size()));
    for (size_t i = 0; i < Entries.size(); ++i)
        Index.insert(TKeyRef{Entries[i].Key()}, int(i));
}

TCLMultiLangLan::TEntry TCLMultiLangLan::TEntry::Make(const QString &strKey, const QString &strValue)
{
    // For example, Make("Caption", "&Ok") gives Line "Caption=&Ok" with KeyLen 7, ValueFrom 8 and
    // ValueLen 3.
    TEntry entry;
    entry.Line = strKey + QLatin1Char('=') + strValue;
    entry.KeyLen = strKey.size();
    entry.ValueFrom = strKey.size() + 1;
    entry.ValueLen = strValue.size();
    return entry;
}

QString TCLMultiLangLan::TEntry::Canonical() const
{
    // A parsed line such as "  Caption = &Ok" fails this check because its key starts at 2, so it
    // is rebuilt as "Caption=&Ok".
    if (KeyFrom == 0 && ValueFrom == KeyLen + 1 && ValueFrom + ValueLen == Line.size())
        return Line; // already "key=value": share it
    QString line;
    line.reserve(KeyLen + 1 + ValueLen);
    line += Key();
    line += QLatin1Char('=');
    line += Value();
    return line;
}

size_t HashNoCase(QStringView s, size_t seed) noexcept
{
    // An FNV-1a style hash over case-folded characters. ASCII letters are lowered directly; other
    // characters are case-folded, with a surrogate pair first joined into one code point. Keys
    // that differ only in case therefore hash alike.
    size_t h = 0xcbf29ce484222325ull ^ seed;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c += 32;
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), s[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

void TCLMultiLangLan::Parse(const QStringList &lines, TIniData &target)
{
    target.Clear();
    TSection *section = nullptr;
    for (const QString &raw : lines) {
        const QStringView line = TrimBlanks(raw);
        if (line.isEmpty() || line.front() == u';')
            continue;
        // A header needs both brackets. A repeated section name reopens the existing section, so
        // its entries merge into the first one.
        if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
            const QString name = TrimBlanks(line.sliced(1, line.size() - 2)).toString();
            section = target.Find(name);
            if (!section)
                section = &target.Add(name);
            continue;
        }
        if (!section)
            continue; // before the first section
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue; // neither a header nor an entry
        const QStringView key = TrimBlanks(line.first(eq));
        if (key.isEmpty())
            continue;
        const QStringView value = TrimBlanks(line.sliced(eq + 1));
        TEntry entry;
        // The raw line is kept as it is, and the offsets come from where the views sit within it.
        // For example, "  Caption = &Ok" gives KeyFrom 2, KeyLen 7, ValueFrom 12 and ValueLen 3.
        entry.Line = raw;
        entry.KeyFrom = key.data() - raw.constData();
        entry.KeyLen = key.size();
        entry.ValueFrom = value.data() - raw.constData();
        entry.ValueLen = value.size();
        // The first entry of a key wins.
        if (section->Index.contains(TKeyRef{entry.Key()}))
            continue;
        section->Index.insert(TKeyRef{entry.Key()}, int(section->Entries.size()));
        section->Entries.push_back(std::move(entry));
    }
}

// ---- loading and saving ----------------------------------------------------------------

bool TCLMultiLangLan::LoadFromFile(const QString &fn)
{
    QFile file(fn);
    // A file that cannot be opened or read leaves both FData and the store untouched.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    LoadFromString(DecodeTextFile(bytes));
    return true;
}

void TCLMultiLangLan::LoadFromString(const QString &str)
{
    // Replaces the lines and parses them at once rather than on the next lookup.
    FData = SplitTextLines(str);
    FbToApply = true;
    ApplyData();
}

bool TCLMultiLangLan::SaveToFile(const QString &fn)
{
    // Sorting rewrites the in-memory lines too, so saving also reorders this language.
    SortData();
    QByteArray bytes;
    // Written as UTF-8 with "\n" after every line, including the last.
    for (const QString &line : std::as_const(FData)) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    // QSaveFile replaces fn only on commit. A short write or a failed commit therefore leaves any
    // existing file as it was.
    QSaveFile file(fn);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString TCLMultiLangLan::ToString()
{
    QString text;
    for (const QString &line : Data()) {
        text += line;
        // Uses CRLF line endings here, unlike SaveToFile.
        text += QLatin1StringView("\r\n");
    }
    return text;
}

void TCLMultiLangLan::AssignTo(TCLMultiLangLan &dest)
{
    // Assigning a store to itself does nothing.
    if (&dest == this)
        return;
    // dest keeps only the lines and parses them on its next access.
    dest.SetData(Data());
}

QStringList TCLMultiLangLan::Data()
{
    // Lines that are stale after ClearForm are regenerated first, so readers never see
    // a section that was already removed.
    if (!FbToApply && FbModified)
        UpdateData();
    return FData;
}

void TCLMultiLangLan::SetData(const QStringList &lines)
{
    // Parsing is deferred; until then Data() returns these lines as given.
    FData = lines;
    FbToApply = true;
}

// ---- synchronisation -------------------------------------------------------------------

void TCLMultiLangLan::ApplyData()
{
    if (!FbToApply)
        return;
    // Store edits not yet regenerated are discarded here, because lines set after them take over.
    Parse(FData, FIniData);
    FbToApply = false;
    FbModified = false;
}

void TCLMultiLangLan::UpdateData()
{
    if (!FbModified)
        return;
    // The old lines' comments, blank lines and spacing are not kept; only sections and entries
    // come back.
    Regenerate();
    FbToApply = false;
    FbModified = false;
}

void TCLMultiLangLan::Regenerate()
{
    QStringList lines;
    for (const TSection &section : FIniData.Sections) {
        lines.append(QLatin1Char('[') + section.Name + QLatin1Char(']'));
        for (const TEntry &entry : section.Entries)
            lines.append(entry.Canonical());
        // Each section ends with an empty line.
        lines.append(QString());
    }
    FData = std::move(lines);
}

const QStringList &TCLMultiLangLan::ReservedSections()
{
    // SortData puts these sections first, in this order, and ClearAllForm keeps only these.
    static const QStringList names{QStringLiteral("Info"), QStringLiteral("BasicRes"),
                                   QStringLiteral("SkinRes"), QStringLiteral("LibRes"),
                                   QStringLiteral("AppRes")};
    return names;
}

void TCLMultiLangLan::SortData()
{
    ApplyData();
    QStringList names;
    for (const TSection &section : FIniData.Sections)
        names.append(section.Name);
    // Sections that are not reserved end up in case-insensitive alphabetical order.
    std::stable_sort(names.begin(), names.end(), LessNoCase);
    QStringList order;
    for (const QString &reserved : ReservedSections()) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(reserved, Qt::CaseInsensitive) == 0) {
                // Section names are unique without regard to case, so at most one match exists.
                order.append(names.takeAt(i));
                break;
            }
        }
    }
    order += names;

    TIniData sorted;
    for (const QString &name : std::as_const(order)) {
        TSection *old = FIniData.Find(name);
        if (!old)
            continue;
        TSection &section = sorted.Add(old->Name);
        section.Entries = std::move(old->Entries);
        // [Info] keeps its entries in file order. Every other section is sorted by whole line, so
        // "b=1" followed by "A=2" becomes "A=2", "b=1".
        if (name.compare(QLatin1StringView("Info"), Qt::CaseInsensitive) != 0) {
            // Sorted by the whole "key=value" line.
            std::vector<std::pair<QString, size_t>> keys;
            keys.reserve(section.Entries.size());
            for (size_t i = 0; i < section.Entries.size(); ++i)
                keys.emplace_back(section.Entries[i].Canonical(), i);
            std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
                return LessNoCase(a.first, b.first);
            });
            std::vector<TEntry> entries;
            entries.reserve(keys.size());
            for (const auto &k : keys)
                entries.push_back(std::move(section.Entries[k.second]));
            section.Entries = std::move(entries);
        }
        section.Reindex();
    }
    FIniData = std::move(sorted);
    // Marked as modified so that UpdateData rebuilds FData in the new order.
    FbModified = true;
    UpdateData();
}

// ---- entries ---------------------------------------------------------------------------

void TCLMultiLangLan::ClearAll()
{
    FIniData.Clear();
    FData.clear();
    // Both flags are cleared because nothing is left to parse or regenerate.
    FbToApply = false;
    FbModified = false;
}

void TCLMultiLangLan::ClearAllForm()
{
    // Parses first so that pending lines are filtered too rather than lost.
    ApplyData();
    std::vector<TSection> kept;
    for (TSection &section : FIniData.Sections) {
        // Only the reserved sections survive, so every window's section is dropped.
        const bool reserved = std::any_of(
            ReservedSections().cbegin(), ReservedSections().cend(), [&](const QString &r) {
                return section.Name.compare(r, Qt::CaseInsensitive) == 0;
            });
        if (reserved)
            kept.push_back(std::move(section));
    }
    FIniData.Sections = std::move(kept);
    FIniData.Reindex();
    FbModified = true;
    UpdateData();
}

void TCLMultiLangLan::ClearForm(const QString &strForm)
{
    ApplyData();
    FIniData.Remove(strForm);
    // The lines are not regenerated here; Data() and UpdateData catch up later.
    FbModified = true;
}

QString TCLMultiLangLan::MakeKey(const QString &strComp, const QString &strProp)
{
    // For example, ("btnOk", "Caption") gives "btnOk.Caption". An empty component gives the
    // property alone, as with "AppName" in [AppRes].
    return strComp.isEmpty() ? strProp : strComp + QLatin1Char('.') + strProp;
}

bool TCLMultiLangLan::GetProp(const QString &strForm, const QString &strComp,
                              const QString &strProp, QString &strValue)
{
    ApplyData();
    const TSection *section = FIniData.Find(strForm);
    if (!section)
        return false;
    const QString key = MakeKey(strComp, strProp);
    const auto it = section->Index.constFind(TKeyRef{key});
    if (it == section->Index.cend())
        return false;
    // The stored value is decoded on every read, so "<BR>" comes back as CRLF.
    strValue = DecodeValue(section->Entries[size_t(*it)].Value().toString());
    return true;
}

void TCLMultiLangLan::SetProp(const QString &strForm, const QString &strComp,
                              const QString &strProp, const QString &strValue)
{
    ApplyData();
    TSection *section = FIniData.Find(strForm);
    // A missing section is created after all existing ones.
    if (!section)
        section = &FIniData.Add(strForm);
    const QString key = MakeKey(strComp, strProp);
    const QString value = EncodeValue(strValue);
    const auto it = section->Index.constFind(TKeyRef{key});
    if (it != section->Index.cend()) {
        const int i = *it;
        TEntry &entry = section->Entries[size_t(i)];
        // The index holds a view into the old line: replace it together with the line.
        section->Index.erase(it);
        // Keeps the stored spelling of the key: setting "caption" over "Caption" leaves the key as
        // "Caption".
        entry = TEntry::Make(entry.Key().toString(), value);
        section->Index.insert(TKeyRef{entry.Key()}, i);
    } else {
        // A new key goes to the end of its section.
        section->Entries.push_back(TEntry::Make(key, value));
        section->Index.insert(TKeyRef{section->Entries.back().Key()},
                              int(section->Entries.size() - 1));
    }
    FbModified = true;
    // Every SetProp regenerates all the lines at once.
    UpdateData();
}

void TCLMultiLangLan::GetSectionStrings(const QString &strSection, TNameValueList &sl)
{
    ApplyData();
    const TSection *section = FIniData.Find(strSection);
    if (!section)
        return;
    // Keys of a section are unique, so an empty list just takes every non-empty value.
    const bool fresh = sl.Count() == 0;
    for (const TEntry &entry : section->Entries) {
        const QString value = DecodeValue(entry.Value().toString());
        if (!fresh)
            sl.SetValue(entry.Key().toString(), value);
        else if (!value.isEmpty())
            sl.Add(entry.Key().toString() + QLatin1Char('=') + value);
    }
}

QString TCLMultiLangLan::DecodeValue(const QString &strValue)
{
    // Without "<" there is no tag to replace, so the value is returned as it is.
    if (!strValue.contains(u'<'))
        return strValue;
    QString value = strValue;
    // Tags are matched without regard to case, so "a<br>b" becomes "a", CRLF, "b".
    value.replace(QLatin1StringView("<BR>"), QLatin1StringView("\r\n"), Qt::CaseInsensitive);
    value.replace(QLatin1StringView("<SP>"), QLatin1StringView(" "), Qt::CaseInsensitive);
    return value;
}

QString TCLMultiLangLan::EncodeValue(const QString &strValue)
{
    QString value = strValue;
    // CRLF is replaced first so that it becomes one "<BR>" rather than two. Spaces are not encoded
    // as "<SP>", and a lone CR or LF comes back from DecodeValue as CRLF.
    value.replace(QLatin1StringView("\r\n"), QLatin1StringView("<BR>"));
    value.replace(u'\r', QLatin1StringView("<BR>"));
    value.replace(u'\n', QLatin1StringView("<BR>"));
    return value;
}

} // namespace velmaro
