#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmaro {

class TNameValueList;

// Hash of a text that ignores letter case the way a case-insensitive comparison does.
size_t HashNoCase(QStringView s, size_t seed) noexcept;

// One language: the lines of a ".lan" file and the sections and entries parsed from them.
//
// File format: INI-style lines ("[Section]", "key=value", ";comment"), trimmed; sections and
// keys compare without case; "<BR>" in a value stands for a line break, "<SP>" for a blank.
// When a file repeats a section, its entries join the first one; when a section repeats a
// key, the first entry wins and later ones are dropped.
//
// The lines (FData) and the parsed store (FIniData) are kept in step lazily: ApplyData
// re-parses after the lines were replaced, UpdateData regenerates the lines after entries
// were changed.
class TCLMultiLangLan {
public:
    TCLMultiLangLan() = default;

    // Reads a file; a byte-order mark selects UTF-8 or UTF-16, otherwise UTF-8 with Latin-1
    // for bytes that are not UTF-8. Returns false and leaves the language unchanged when the
    // file cannot be opened or read.
    bool LoadFromFile(const QString &fn);
    void LoadFromString(const QString &str);
    // Sorts into the canonical order and writes the lines as UTF-8 without a byte-order mark,
    // atomically. Returns false when the file could not be written (the old file stays).
    bool SaveToFile(const QString &fn);
    // The lines, each followed by CR LF.
    QString ToString();
    void AssignTo(TCLMultiLangLan &dest);

    // The language as lines (brought up to date first); setting replaces them.
    QStringList Data();
    void SetData(const QStringList &lines);

    void ClearAll();
    void ClearAllForm();
    void ClearForm(const QString &strForm);

    // One lookup: section strForm, key "strComp.strProp" (or strProp when strComp is empty).
    // Returns false and leaves strValue alone when there is no such entry; an empty entry is
    // found and gives an empty text.
    bool GetProp(const QString &strForm, const QString &strComp, const QString &strProp,
                 QString &strValue);
    void SetProp(const QString &strForm, const QString &strComp, const QString &strProp,
                 const QString &strValue);
    // Copies a section (decoded values) into sl: later names replace earlier ones, empty
    // values remove the name.
    void GetSectionStrings(const QString &strSection, TNameValueList &sl);

    void ApplyData();
    void UpdateData();
    void SortData();

    bool IsModified() const { return FbModified; }

    // "<BR>" to CR LF, then "<SP>" to a blank, both without regard to case.
    static QString DecodeValue(const QString &strValue);
    // CR LF, then lone CR, then lone LF to "<BR>".
    static QString EncodeValue(const QString &strValue);
    // The five sections that hold resources rather than one window's texts, in canonical order.
    static const QStringList &ReservedSections();

private:
    // A key as a view into its entry's line, hashed and compared without case, so that
    // reading a file allocates nothing per entry beyond the line itself.
    struct TKeyRef {
        QStringView Key;
        friend bool operator==(TKeyRef a, TKeyRef b)
        {
            return a.Key.compare(b.Key, Qt::CaseInsensitive) == 0;
        }
        friend size_t qHash(TKeyRef k, size_t seed) noexcept { return HashNoCase(k.Key, seed); }
    };
    struct TEntry {
        QString Line; // holds "key=value", possibly with blanks around; shared with FData
        qsizetype KeyFrom = 0;
        qsizetype KeyLen = 0;
        qsizetype ValueFrom = 0;
        qsizetype ValueLen = 0; // the value as in the file, markers not decoded

        static TEntry Make(const QString &strKey, const QString &strValue);
        QStringView Key() const { return QStringView(Line).sliced(KeyFrom, KeyLen); }
        QStringView Value() const { return QStringView(Line).sliced(ValueFrom, ValueLen); }
        // "key=value" without the blanks of the file.
        QString Canonical() const;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        QHash<TKeyRef, int> Index; // key -> entry
        void Reindex();
    };
    struct TIniData {
        std::vector<TSection> Sections;
        QHash<QString, int> Index; // folded section name -> section

        void Clear();
        TSection *Find(const QString &strName);
        TSection &Add(const QString &strName);
        void Remove(const QString &strName);
        void Reindex();
    };

    static void Parse(const QStringList &lines, TIniData &target);
    static QString MakeKey(const QString &strComp, const QString &strProp);
    void Regenerate();

    QStringList FData;
    TIniData FIniData;
    bool FbModified = false;
    bool FbToApply = true;
};

} // namespace velmaro
