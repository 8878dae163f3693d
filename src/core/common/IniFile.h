#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An INI file held wholly in memory.
//
// Reading: a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE; without one the bytes are
// UTF-8, and bytes that are not valid UTF-8 read as Latin-1 so nothing is lost. Lines end in
// LF, CR LF or CR. A line "[name]" opens a section (a missing "]" is forgiven, a line such
// as "[x]=1" opens none and is kept as an unread line); a line is
// split at its first "=" and name and value are trimmed; lines starting with ";" are
// comments. Section and key names compare without regard to case. A section that appears
// twice is read as one. A missing or unreadable file reads as empty.
//
// Writing changes memory only; UpdateFile() rewrites the whole file atomically, keeping the
// order of sections and keys, comments and the file's byte-order mark. A file that exists
// but could not be read is never rewritten: its content is unknown, and replacing it with
// what little is in memory would lose it.
namespace velmaro {

class TIniFile {
public:
    TIniFile() = default;
    explicit TIniFile(const QString &strFileName); // reads the file at once

    const QString &FileName() const { return FFileName; }

    // Replaces the content from file bytes / returns the content as file bytes.
    void LoadFromBytes(const QByteArray &bytes);
    QByteArray SaveToBytes() const;

    QString ReadString(const QString &strSection, const QString &strKey,
                       const QString &strDefault) const;
    // The value read as a decimal integer; absent or unparsable gives iDefault.
    int ReadInteger(const QString &strSection, const QString &strKey, int iDefault) const;
    // ReadInteger(..., bDefault ? 1 : 0) != 0.
    bool ReadBool(const QString &strSection, const QString &strKey, bool bDefault) const;

    // Line breaks in values become blanks: one entry stays one line. A key that would not
    // read back as itself (see IsWritableKey) is not written; the writers then return false.
    bool WriteString(const QString &strSection, const QString &strKey, const QString &strValue);
    bool WriteInteger(const QString &strSection, const QString &strKey, int iValue);
    bool WriteBool(const QString &strSection, const QString &strKey, bool bValue);

    // A key that reads back as one entry of its section: not empty, no "=", no control
    // character, not starting with "[" (it would open a section) or ";" (a comment).
    static bool IsWritableKey(const QString &strKey);

    bool SectionExists(const QString &strSection) const;
    bool ValueExists(const QString &strSection, const QString &strKey) const;
    void ReadSections(QStringList &target) const;                            // appends
    void ReadSection(const QString &strSection, QStringList &target) const;  // keys, appends
    void ReadSectionValues(const QString &strSection, QStringList &target) const; // "k=v"
    void EraseSection(const QString &strSection);
    void DeleteKey(const QString &strSection, const QString &strKey);
    void Clear();

    // Writes the whole content to FileName() atomically. False when it could not be written
    // (or was unreadable when opened); the file on disk is then unchanged.
    bool UpdateFile() const;

private:
    enum class EBom { KNone, KUtf8, KUtf16LE, KUtf16BE };
    struct TEntry {
        QString FKey;   // empty and FIsKey false: FValue is a comment or other raw line
        QString FValue;
        bool FIsKey = true;
    };
    struct TSection {
        QString FName;
        QList<TEntry> FEntries;
    };

    static QString Fold(const QString &strName) { return strName.toCaseFolded(); }
    const TSection *FindSection(const QString &strSection) const;
    TSection *FindSection(const QString &strSection);
    TSection &AddSection(const QString &strName);
    static const TEntry *FindKey(const TSection &section, const QString &strKey);
    void RebuildIndex();

    QString FFileName;
    bool FUnreadable = false; // there but not readable: UpdateFile() refuses to replace it
    EBom FBom = EBom::KNone;
    QStringList FPreamble; // lines before the first section, kept as they were
    QList<TSection> FSections;
    QHash<QString, qsizetype> FIndex; // folded section name -> position in FSections
};

} // namespace velmaro
