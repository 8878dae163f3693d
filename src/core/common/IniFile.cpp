/*
 * Holds an INI file in memory as preamble lines plus an ordered list of sections, each an ordered
 * list of entries. Comments and other non-key lines are kept as text entries, so they survive a
 * load and save. LoadFromBytes notes the byte-order mark and parses, and SaveToBytes writes the
 * same mark back. FIndex maps a folded section name to its position in FSections and must be
 * rebuilt whenever a section is removed, because positions shift. Write calls change memory only
 * until UpdateFile.
 */
#include "core/common/IniFile.h"

#include "core/common/FileUtils.h"
#include "core/common/StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

namespace velmaro {

namespace {

// Values and section names are stored one per line, so line breaks become spaces: "a\r\nb" gives
// "a b", with one space for the pair.
QString OneLine(const QString &strText)
{
    if (!strText.contains(QLatin1Char('\n')) && !strText.contains(QLatin1Char('\r')))
        return strText;
    QString s = strText;
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// "[name]", "[name] text" or "[name" opens a section; "[x]=1", "[x]y=1" or "[x=1" does not:
// an "=" after the name makes it a written entry.
bool IsSectionLine(QStringView line)
{
    if (!line.startsWith(QLatin1Char('[')))
        return false;
    // Only the text from the first "]" onward is searched, so "[a=b]" still opens a section, named
    // "a=b".
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    return !line.mid(close < 0 ? 0 : close).contains(QLatin1Char('='));
}

bool HasControlCharacter(const QString &strText)
{
    // Other_Control covers tab, CR, LF and the other C0 and C1 controls.
    for (const QChar ch : strText)
        if (ch.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

bool TIniFile::IsWritableKey(const QString &strKey)
{
    // Rejects a key that would read back as something else: a leading "[" reads as a section, a
    // leading ";" as text, "=" would split key from value, and a control character could break the
    // line.
    const QString key = strKey.trimmed();
    return !key.isEmpty() && !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';'))
        && !key.contains(QLatin1Char('=')) && !HasControlCharacter(key);
}

TIniFile::TIniFile(const QString &strFileName) : FFileName(strFileName)
{
    QFile file(strFileName);
    // A file that does not exist is a new, empty file and may be written later; one that exists
    // but will not open is marked unreadable, so UpdateFile refuses.
    if (!file.open(QIODevice::ReadOnly)) {
        FUnreadable = QFileInfo::exists(strFileName);
        return;
    }
    const QByteArray bytes = file.readAll();
    // A read error part way through leaves a partial buffer, so nothing is parsed and saving is
    // refused.
    if (file.error() != QFileDevice::NoError) {
        FUnreadable = true;
        return;
    }
    LoadFromBytes(bytes);
}

void TIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FIndex.clear();
}

void TIniFile::LoadFromBytes(const QByteArray &bytes)
{
    Clear();
    // Only the mark is recorded here, so SaveToBytes can write the same encoding back.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        FBom = EBom::KUtf8;
    else if (bytes.startsWith("\xFF\xFE"))
        FBom = EBom::KUtf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        FBom = EBom::KUtf16BE;
    else
        FBom = EBom::KNone;
    const QString text = DecodeTextFile(bytes);

    TSection *current = nullptr;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        QStringView line = QStringView(text).mid(pos, end - pos).trimmed();
        // A stray byte-order mark (files joined together, a mark written twice) is no text.
        while (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        // A line ends at "\n", "\r" or "\r\n"; for the pair pos skips one more character, so
        // "\r\n" yields no empty line.
        pos = end + 1;
        if (end + 1 < size && text.at(end) == QLatin1Char('\r')
            && text.at(end + 1) == QLatin1Char('\n'))
            ++pos;

        if (IsSectionLine(line)) {
            // Without a "]" the rest of the line is the name: "[ Main " gives "Main".
            qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = line.size();
            // AddSection returns an existing section with the same folded name, so keys under a
            // repeated header join the first section.
            current = &AddSection(line.mid(1, close - 1).trimmed().toString());
            continue;
        }
        // Blank lines are dropped; SaveToBytes puts back only the one between sections.
        if (line.isEmpty())
            continue;
        TEntry entry;
        // A line such as "[x]=1" (written by an older version) is kept as it is but is no
        // entry: taking it for a section would move every later key out of its section.
        const qsizetype eq = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('['))
            ? -1
            : line.indexOf(QLatin1Char('='));
        // Lines starting with ";" or "[" and lines without "=" become text entries and are written
        // back unchanged.
        if (eq < 0) {
            entry.FIsKey = false;
            entry.FValue = line.toString();
        } else {
            entry.FKey = line.left(eq).trimmed().toString();
            entry.FValue = line.mid(eq + 1).trimmed().toString();
        }
        // Lines before any section go to the preamble as plain text, key-like or not, so the Read
        // methods never find them.
        if (current)
            current->FEntries.append(entry);
        else
            FPreamble.append(line.toString());
    }
}

QByteArray TIniFile::SaveToBytes() const
{
    QString text;
    for (const QString &line : FPreamble)
        text += line + QLatin1Char('\n');
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        const TSection &section = FSections.at(i);
        // A blank line separates sections, and separates the first section from a non-empty
        // preamble.
        if (i > 0 || !FPreamble.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + section.FName + QStringLiteral("]\n");
        for (const TEntry &entry : section.FEntries) {
            if (entry.FIsKey)
                text += entry.FKey + QLatin1Char('=') + entry.FValue + QLatin1Char('\n');
            else
                text += entry.FValue + QLatin1Char('\n');
        }
    }
    switch (FBom) {
    case EBom::KUtf8:
        // The saved file carries the mark found at load time.
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case EBom::KUtf16LE:
    case EBom::KUtf16BE: {
        // WriteBom makes the encoder put the UTF-16 mark at the start itself.
        QStringEncoder encoder(FBom == EBom::KUtf16LE ? QStringConverter::Utf16LE
                                                      : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        return encoder.encode(text);
    }
    case EBom::KNone:
        break;
    }
    return text.toUtf8();
}

bool TIniFile::UpdateFile() const
{
    // A file that existed but could not be read is never replaced by what is in memory.
    if (FFileName.isEmpty() || FUnreadable)
        return false;
    return WriteFileAtomic(FFileName, SaveToBytes());
}

void TIniFile::RebuildIndex()
{
    FIndex.clear();
    // Removal shifts positions, so every index entry is built again.
    for (qsizetype i = 0; i < FSections.size(); ++i)
        FIndex.insert(Fold(FSections.at(i).FName), i);
}

const TIniFile::TSection *TIniFile::FindSection(const QString &strSection) const
{
    // Fold makes the lookup ignore case, and the name is trimmed as the names added while loading
    // were.
    const auto it = FIndex.constFind(Fold(strSection.trimmed()));
    return it == FIndex.constEnd() ? nullptr : &FSections.at(it.value());
}

TIniFile::TSection *TIniFile::FindSection(const QString &strSection)
{
    const auto it = FIndex.constFind(Fold(strSection.trimmed()));
    return it == FIndex.constEnd() ? nullptr : &FSections[it.value()];
}

TIniFile::TSection &TIniFile::AddSection(const QString &strName)
{
    // A name already present returns its section, keeping one section per folded name.
    if (TSection *existing = FindSection(strName))
        return *existing;
    FSections.append(TSection{strName, {}});
    FIndex.insert(Fold(strName), FSections.size() - 1);
    // The reference points into FSections and holds only until the list grows or shrinks.
    return FSections.last();
}

const TIniFile::TEntry *TIniFile::FindKey(const TSection &section, const QString &strKey)
{
    const QString key = strKey.trimmed();
    for (const TEntry &entry : section.FEntries) {
        // The first match wins; a duplicate key later in the section is not read.
        if (entry.FIsKey && entry.FKey.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString TIniFile::ReadString(const QString &strSection, const QString &strKey,
                             const QString &strDefault) const
{
    const TSection *section = FindSection(strSection);
    const TEntry *entry = section ? FindKey(*section, strKey) : nullptr;
    return entry ? entry->FValue : strDefault;
}

int TIniFile::ReadInteger(const QString &strSection, const QString &strKey, int iDefault) const
{
    // ReadString gives an empty string for an absent key, and SafeStrToInt is given iDefault to
    // fall back on.
    return SafeStrToInt(ReadString(strSection, strKey, QString()), iDefault);
}

bool TIniFile::ReadBool(const QString &strSection, const QString &strKey, bool bDefault) const
{
    // Any nonzero number reads as true; the default is passed through as 1 or 0.
    return ReadInteger(strSection, strKey, bDefault ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString &strSection, const QString &strKey,
                           const QString &strValue)
{
    // The key is checked before AddSection, so a rejected key creates no empty section.
    if (!IsWritableKey(strKey))
        return false;
    const QString key = strKey.trimmed();
    TSection &section = AddSection(OneLine(strSection).trimmed());
    const QString value = OneLine(strValue);
    for (TEntry &entry : section.FEntries) {
        // The first match is updated in place, keeping its position and its spelling: writing
        // "NAME" over "Name" keeps "Name".
        if (entry.FIsKey && entry.FKey.compare(key, Qt::CaseInsensitive) == 0) {
            entry.FValue = value;
            return true;
        }
    }
    section.FEntries.append(TEntry{key, value, true});
    return true;
}

bool TIniFile::WriteInteger(const QString &strSection, const QString &strKey, int iValue)
{
    return WriteString(strSection, strKey, QString::number(iValue));
}

bool TIniFile::WriteBool(const QString &strSection, const QString &strKey, bool bValue)
{
    return WriteString(strSection, strKey, bValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &strSection) const
{
    return FindSection(strSection) != nullptr;
}

bool TIniFile::ValueExists(const QString &strSection, const QString &strKey) const
{
    const TSection *section = FindSection(strSection);
    return section && FindKey(*section, strKey);
}

void TIniFile::ReadSections(QStringList &target) const
{
    for (const TSection &section : FSections)
        target.append(section.FName);
}

void TIniFile::ReadSection(const QString &strSection, QStringList &target) const
{
    if (const TSection *section = FindSection(strSection)) {
        for (const TEntry &entry : section->FEntries) {
            if (entry.FIsKey)
                target.append(entry.FKey);
        }
    }
}

void TIniFile::ReadSectionValues(const QString &strSection, QStringList &target) const
{
    if (const TSection *section = FindSection(strSection)) {
        for (const TEntry &entry : section->FEntries) {
            if (entry.FIsKey)
                target.append(entry.FKey + QLatin1Char('=') + entry.FValue);
        }
    }
}

void TIniFile::EraseSection(const QString &strSection)
{
    const auto it = FIndex.constFind(Fold(strSection.trimmed()));
    if (it == FIndex.constEnd())
        return;
    // removeAt moves every later section down by one, which is why the index is rebuilt.
    FSections.removeAt(it.value());
    RebuildIndex();
}

void TIniFile::DeleteKey(const QString &strSection, const QString &strKey)
{
    TSection *section = FindSection(strSection);
    if (!section)
        return;
    const QString key = strKey.trimmed();
    // Removes every entry with this key, duplicates included, while the Read methods see only the
    // first.
    section->FEntries.removeIf([&key](const TEntry &entry) {
        return entry.FIsKey && entry.FKey.compare(key, Qt::CaseInsensitive) == 0;
    });
}

} // namespace velmaro
