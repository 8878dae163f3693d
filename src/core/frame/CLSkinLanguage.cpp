#include "core/frame/CLSkinLanguage.h"

#include "core/common/FileUtils.h"
#include "core/common/StringUtils.h"
#include "core/common/Trace.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velmaro {

namespace {

const QString &TraceTagName()
{
    static const QString tag = QStringLiteral("CLEngine");
    return tag;
}

// Reads a whole regular file of at most iMaxSize bytes. Pipes and devices are refused before
// they are opened: opening a pipe without a writer, or reading /dev/zero, never ends.
EDataFileProblem ReadSmallFile(const QString &strPath, qint64 iMaxSize, QByteArray &bytes)
{
    const QFileInfo info(strPath);
    if (!info.exists()) // also a link that leads nowhere
        return EDataFileProblem::KMissing;
    if (!info.isFile())
        return EDataFileProblem::KNotAFile;
    if (info.size() > iMaxSize)
        return EDataFileProblem::KTooLarge;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return EDataFileProblem::KUnreadable;
    // One byte beyond the limit tells a file that grew since it was examined.
    bytes = file.read(iMaxSize + 1);
    if (file.error() != QFileDevice::NoError)
        return EDataFileProblem::KUnreadable;
    if (bytes.size() > iMaxSize)
        return EDataFileProblem::KTooLarge;
    return EDataFileProblem::KNone;
}

bool HasUtf16Bom(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// Outside comments and quoted strings, every "{" must be closed by a "}" and no "}" may come
// without its "{"; comments and strings must end. That is what makes Qt drop a whole style
// sheet; anything subtler it skips rule by rule.
bool StyleSheetBalanced(const QString &strText)
{
    int depth = 0;
    const qsizetype n = strText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = strText.at(i);
        if (c == u'/' && i + 1 < n && strText.at(i + 1) == u'*') {
            const qsizetype end = strText.indexOf(QLatin1StringView("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && strText.at(j) != c && strText.at(j) != u'\n') {
                if (strText.at(j) == u'\\')
                    ++j;
                ++j;
            }
            if (j >= n || strText.at(j) != c)
                return false;
            i = j;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (--depth < 0)
                return false;
        }
    }
    return depth == 0;
}

bool HasSection(const QString &strText)
{
    for (QStringView line : QStringView(strText).tokenize(u'\n')) {
        line = line.trimmed();
        if (line.size() > 2 && line.startsWith(u'[') && line.endsWith(u']'))
            return true;
    }
    return false;
}

QStringList SortedNames(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace

QString DataFileProblemName(EDataFileProblem problem)
{
    switch (problem) {
    case EDataFileProblem::KNone: return QStringLiteral("usable");
    case EDataFileProblem::KMissing: return QStringLiteral("missing");
    case EDataFileProblem::KNotAFile: return QStringLiteral("not a file");
    case EDataFileProblem::KTooLarge: return QStringLiteral("too large");
    case EDataFileProblem::KUnreadable: return QStringLiteral("unreadable");
    case EDataFileProblem::KBinary: return QStringLiteral("binary");
    case EDataFileProblem::KMalformed: return QStringLiteral("malformed");
    }
    return QString();
}

EDataFileProblem ReadSkinFile(const QString &strPath, QString &strStyleSheet)
{
    QByteArray bytes;
    const EDataFileProblem problem = ReadSmallFile(strPath, KMaxSkinFileSize, bytes);
    if (problem != EDataFileProblem::KNone)
        return problem;
    if (HasUtf16Bom(bytes) || bytes.contains('\0'))
        return EDataFileProblem::KBinary;
    const QString text = DecodeTextFile(bytes);
    if (!StyleSheetBalanced(text))
        return EDataFileProblem::KMalformed;
    strStyleSheet = text;
    return EDataFileProblem::KNone;
}

QStringList SkinPaletteLines(const QString &strStyleSheet)
{
    const QString text = strStyleSheet.trimmed();
    static const QString head = QStringLiteral("/* palette");
    if (!text.startsWith(head, Qt::CaseInsensitive))
        return {};
    const qsizetype end = text.indexOf(QLatin1StringView("*/"));
    if (end < 0)
        return {};
    QStringList lines;
    for (QStringView line : QStringView(text).sliced(head.size(), end - head.size()).tokenize(u'\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            lines.append(line.left(eq).trimmed().toString() + u'=' + line.mid(eq + 1).trimmed().toString());
    }
    return lines;
}

EDataFileProblem ReadLanguageFile(const QString &strPath, QString &strText)
{
    QByteArray bytes;
    const EDataFileProblem problem = ReadSmallFile(strPath, KMaxLanguageFileSize, bytes);
    if (problem != EDataFileProblem::KNone)
        return problem;
    // UTF-16 text is full of zero bytes; its characters may not be zero.
    if (!HasUtf16Bom(bytes) && bytes.contains('\0'))
        return EDataFileProblem::KBinary;
    const QString text = DecodeTextFile(bytes);
    if (text.contains(QChar(0)))
        return EDataFileProblem::KBinary;
    if (!HasSection(text))
        return EDataFileProblem::KMalformed;
    strText = text;
    return EDataFileProblem::KNone;
}

QStringList ListSkins(const QString &strFolder)
{
    QStringList files;
    FindFiles(JoinPath(strFolder, QStringLiteral("*.skn")), files, false);
    QStringList names;
    for (const QString &file : std::as_const(files)) {
        if (!QFileInfo(JoinPath(strFolder, file)).isFile())
            continue; // a link to a device or a pipe
        // Blue.nsf.skn -> Blue.nsf -> Blue
        QString name = FileNameNoExt(FileNameNoExt(file));
        if (!name.isEmpty() && name.compare(QStringLiteral("Default"), Qt::CaseInsensitive) != 0)
            names.append(name);
    }
    return QStringList{QStringLiteral("Default")} + SortedNames(names);
}

QStringList ListLanguages(const QString &strFolder)
{
    QStringList files;
    FindFiles(JoinPath(strFolder, QStringLiteral("*.lan")), files, false);
    QStringList names;
    for (const QString &file : std::as_const(files)) {
        if (!QFileInfo(JoinPath(strFolder, file)).isFile())
            continue;
        const QString name = FileNameNoExt(file);
        if (!name.isEmpty() && name.compare(QStringLiteral("English"), Qt::CaseInsensitive) != 0)
            names.append(name);
    }
    return QStringList{QStringLiteral("English")} + SortedNames(names);
}

QString FindSkinFile(const QString &strFolder, const QString &strName, bool *pbDrawsFrame)
{
    const QString framed = JoinPath(strFolder, strName + QStringLiteral(".skn"));
    const QString frameless = JoinPath(strFolder, strName + QStringLiteral(".nsf.skn"));
    // A name with a path in it would reach outside the folder.
    if (strName.isEmpty() || strName.contains(u'/') || strName.contains(u'\\'))
        return QString();
    for (const auto &[path, frame] : {std::pair{framed, true}, std::pair{frameless, false}}) {
        if (QFileInfo(path).exists()) {
            if (pbDrawsFrame)
                *pbDrawsFrame = frame;
            return path;
        }
    }
    return QString();
}

namespace {

// The engine's defaults ("skins", "lang") also where no engine lends the settings its layers.
QString DataFolder(const TCLSettings &settings, const QString &strKey, const QString &strDefault)
{
    const QString name = settings.GetSettingString(strKey);
    return JoinPath(GetProgramFolder(), name.trimmed().isEmpty() ? strDefault : name);
}

} // namespace

QString SkinFolder(const TCLSettings &settings)
{
    return DataFolder(settings, QStringLiteral("Path.Skins"), QStringLiteral("skins"));
}

QString LanguageFolder(const TCLSettings &settings)
{
    return DataFolder(settings, QStringLiteral("Path.Languages"), QStringLiteral("lang"));
}

TCLLanguageChoice::TCLLanguageChoice(TCLMultiLangData &langData, TCLSettings &settings)
    : FLangData(langData), FSettings(settings)
{
}

bool TCLLanguageChoice::SetLanguage(const QString &strName)
{
    const QString name = strName.isEmpty() ? QStringLiteral("Default") : strName;
    if (name == FLanguage)
        return false;
    const QString previous = FLanguage;
    FLastProblem = EDataFileProblem::KMissing;
    QString text;
    if (!name.contains(u'/') && !name.contains(u'\\')) {
        const QString file = JoinPath(LanguageFolder(FSettings), name + QStringLiteral(".lan"));
        FLastProblem = ReadLanguageFile(file, text);
        if (FLastProblem != EDataFileProblem::KNone)
            TraceTag(TraceTagName(), QStringLiteral("Language file %1 is %2; using English")
                                         .arg(file, DataFileProblemName(FLastProblem)));
    }
    if (FLastProblem == EDataFileProblem::KNone) {
        FLanguage = name;
        // Parsing happens in memory: the text was read and checked above, so nothing can
        // fail half-way any more. The data re-applies every registered window.
        FLangData.CurrentLan().LoadFromString(text);
        FLangData.AppName();
        FLangData.ApplyClients();
    } else {
        FLanguage = QStringLiteral("English");
        if (!previous.isEmpty()) {
            FLangData.ClearCurrentAll();
            FLangData.AppName();
            // Back to the built-in texts: the windows must show them too, not keep the texts
            // of the language they had.
            FLangData.ApplyClients();
        }
    }
    FSettings.SetSettingstring(QStringLiteral("Language"), FLanguage);
    return FLanguage != previous;
}

const QStringList &TCLLanguageChoice::LanguageList()
{
    if (FLanguageList.isEmpty())
        FLanguageList = ListLanguages(LanguageFolder(FSettings));
    return FLanguageList;
}

TCLSkinChoice::TCLSkinChoice(TCLSettings &settings)
    : FSettings(settings)
{
}

bool TCLSkinChoice::SetSkin(const QString &strName)
{
    const QString name = strName.isEmpty() ? QStringLiteral("Default") : strName;
    if (name == FSkin)
        return false;
    const QString previous = FSkin;
    bool drawsFrame = false;
    const QString file = FindSkinFile(SkinFolder(FSettings), name, &drawsFrame);
    QString styleSheet;
    FLastProblem = file.isEmpty() ? EDataFileProblem::KMissing : ReadSkinFile(file, styleSheet);
    if (FLastProblem == EDataFileProblem::KNone) {
        FSkin = name;
        // Pictures of a skin sit beside it; a style sheet would read a relative url() from
        // the working folder, so the skin names its folder as %skinpath%.
        FStyleSheet = styleSheet.replace(QLatin1StringView("%skinpath%"),
                                         QFileInfo(file).absolutePath(), Qt::CaseInsensitive);
        FDrawsFrame = drawsFrame;
    } else {
        if (name.compare(QStringLiteral("Default"), Qt::CaseInsensitive) != 0)
            TraceTag(TraceTagName(), QStringLiteral("Skin %1 is %2; using Default")
                                         .arg(name, DataFileProblemName(FLastProblem)));
        FSkin = QStringLiteral("Default");
        FStyleSheet.clear();
        FDrawsFrame = false;
    }
    FSettings.SetSettingstring(QStringLiteral("Skin"), FSkin);
    return FSkin != previous;
}

const QStringList &TCLSkinChoice::SkinList()
{
    if (FSkinList.isEmpty())
        FSkinList = ListSkins(SkinFolder(FSettings));
    return FSkinList;
}

} // namespace velmaro
