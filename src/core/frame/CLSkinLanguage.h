#pragma once

#include <QString>
#include <QStringList>

namespace velmaro {

class TCLMultiLangData;
class TCLSettings;

// What is wrong with a skin or language file, if anything. Every problem makes the program
// fall back to the built-in skin ("Default") or the built-in texts ("English").
enum class EDataFileProblem {
    KNone,       // usable
    KMissing,    // no such path
    KNotAFile,   // a folder, a pipe, a device or a socket: reading it could block for ever
    KTooLarge,   // above the size limit of its kind
    KUnreadable, // the file could not be opened or read to its end
    KBinary,     // holds bytes no text file holds (NUL)
    KMalformed,  // a text, but not one of its kind (unbalanced style sheet, no section)
};

// Upper sizes of a file the program reads whole. Real files are a few dozen kilobytes.
constexpr qint64 KMaxSkinFileSize = 1 << 20;
constexpr qint64 KMaxLanguageFileSize = 4 << 20;

// A file's name for the trace: "missing", "not a file", ...
QString DataFileProblemName(EDataFileProblem problem);

// Reads a skin file: a Qt style sheet in UTF-8. Comments and quoted strings may hold any
// character; outside them the braces must pair up. On success strStyleSheet holds the text.
EDataFileProblem ReadSkinFile(const QString &strPath, QString &strStyleSheet);

// The colours a skin gives the platform's palette, for what style sheets do not reach (link
// colours, the parts of a widget a style sheet leaves alone): a comment at the very start,
//   /* palette
//   Window=#1b1f24
//   Link=#6cb6ff
//   */
// read as role=colour lines. Empty when the skin has no such comment.
QStringList SkinPaletteLines(const QString &strStyleSheet);

// Reads a language file's text (byte-order mark honoured, as the language data reads it).
// A text without a single "[Section]" line is malformed: it cannot be a language.
EDataFileProblem ReadLanguageFile(const QString &strPath, QString &strText);

// "Default" first, then the names of the "*.skn" files of the folder, sorted, each with its
// extension removed twice (Blue.skn and Blue.nsf.skn both give Blue); "Default" itself is
// skipped. A missing folder gives "Default" alone.
QStringList ListSkins(const QString &strFolder);

// "English" first, then the names of the "*.lan" files, sorted, skipping "English".
QStringList ListLanguages(const QString &strFolder);

// The skin file of a name: folder/name.skn (the skin draws the window frame) or, when that is
// missing, folder/name.nsf.skn (it does not). Empty when neither exists.
QString FindSkinFile(const QString &strFolder, const QString &strName, bool *pbDrawsFrame = nullptr);

// The skins and languages folders: the program folder joined with Path.Skins / Path.Languages.
QString SkinFolder(const TCLSettings &settings);
QString LanguageFolder(const TCLSettings &settings);

// The language part of the engine: which language is current and where its texts come from.
// Choosing a name loads <folder>/<name>.lan into the language data (which re-applies every
// registered window); a missing or broken file means the built-in English. The choice is
// written to the setting "Language".
class TCLLanguageChoice {
public:
    TCLLanguageChoice(TCLMultiLangData &langData, TCLSettings &settings);

    // Returns true when the current language changed (including a fall back to "English").
    // An empty name means "Default", which has no file and so ends as "English".
    bool SetLanguage(const QString &strName);
    const QString &Language() const { return FLanguage; }
    // Built on first use, like the menu that shows it.
    const QStringList &LanguageList();
    // The reason the last chosen file was refused; KNone after a good load.
    EDataFileProblem LastProblem() const { return FLastProblem; }

private:
    TCLMultiLangData &FLangData;
    TCLSettings &FSettings;
    QString FLanguage;
    QStringList FLanguageList;
    EDataFileProblem FLastProblem = EDataFileProblem::KNone;
};

// The skin part: the name and style sheet of the current skin. The built-in "Default" is the
// empty style sheet (the platform's own look).
class TCLSkinChoice {
public:
    explicit TCLSkinChoice(TCLSettings &settings);

    // Returns true when the current skin changed; the new style sheet is then StyleSheet(),
    // with every "%skinpath%" replaced by the skins folder (for the skin's pictures).
    bool SetSkin(const QString &strName);
    const QString &Skin() const { return FSkin; }
    const QString &StyleSheet() const { return FStyleSheet; }
    bool DrawsFrame() const { return FDrawsFrame; }
    const QStringList &SkinList();
    EDataFileProblem LastProblem() const { return FLastProblem; }

private:
    TCLSettings &FSettings;
    QString FSkin;
    QString FStyleSheet;
    bool FDrawsFrame = false;
    QStringList FSkinList;
    EDataFileProblem FLastProblem = EDataFileProblem::KNone;
};

} // namespace velmaro
