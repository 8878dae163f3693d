/*
 * Keeps the program's settings in layers and answers each lookup from the first layer that holds
 * the name: the engine's overwrite list, the user's setting file, the OEM file, the shipped const
 * file, then the engine's defaults. The constructor finds the shipped files in the program folder.
 * It then picks a per-user or all-users data folder, using UserFlag.ini and whether the shared
 * folder can be written, opens the user file there and raises the run counter. Every write goes
 * through Save, which reports a file it could not write to the save-error handler. CLSettings()
 * builds one process-wide instance on first use, and FreeCLSettings drops it so the next call
 * builds a new one.
 */
#include "core/frame/CLSettings.h"

#include "core/common/FileUtils.h"
#include "core/common/NameValueList.h"
#include "core/common/ShellUtils.h"
#include "core/common/StringUtils.h"
#include "core/common/Trace.h"
#include "core/media/LoudnessSetting.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdlib>
#include <limits>

namespace velmaro {

namespace {

const QString kSetting = QStringLiteral("setting");
const QString kShowAgain = QStringLiteral("ShowAgain");
const QString kShowAgainResult = QStringLiteral("ShowAgainModuleResult");
const QString kFlag = QStringLiteral("Flag");
const QString kAllUsers = QStringLiteral("AllUsers");

// An empty path stays empty rather than becoming "/", so a name joined to it stays relative.
QString WithSlash(const QString &strPath)
{
    if (strPath.isEmpty() || strPath.endsWith(QLatin1Char('/')))
        return strPath;
    return strPath + QLatin1Char('/');
}

// Tells a missing name apart from one that is present with an empty value; an empty value still
// wins in GetSettingString.
bool LookupIn(const TNameValueList &list, const QString &strName, QString &strValue)
{
    const int i = list.IndexOfName(strName);
    if (i < 0)
        return false;
    strValue = list.ValueFromIndex(i);
    return true;
}

// Function-local static, created on the first call and shared by CLSettings() and
// FreeCLSettings().
std::unique_ptr<TCLSettings> &Instance()
{
    static std::unique_ptr<TCLSettings> instance;
    return instance;
}

// The handler is copied into the instance when CLSettings() builds it. A handler set later
// therefore takes effect only after FreeCLSettings and the next CLSettings() call.
TCLSettings::TSaveErrorHandler &InstanceSaveErrorHandler()
{
    static TCLSettings::TSaveErrorHandler handler;
    return handler;
}

} // namespace

// These are the lowest layer and answer only when neither the overwrite list nor any file holds
// the name.
TSettingEngineLayers::TSettingEngineLayers()
{
    FSettingDefault.SetValue(QStringLiteral("Path.Skins"), QStringLiteral("skins"));
    FSettingDefault.SetValue(QStringLiteral("Path.Languages"), QStringLiteral("lang"));
    FSettingDefault.SetValue(KReplayGainSetting, QStringLiteral("1"));
    FSettingDefault.SetValue(KNormaliseSetting, QStringLiteral("0"));
}

TCLSettingsFolders TCLSettingsFolders::FromEnvironment()
{
    TCLSettingsFolders folders;
    folders.FProgramFolder = GetProgramFolder();
    folders.FModuleFile = GetModuleFile();
    folders.FUserAppData = GetShellFolder(QStringLiteral("AppData"));
    folders.FCommonAppData = GetShellFolderAllUsers(QStringLiteral("Common AppData"));
    // qEnvironmentVariable gives an empty string when the variable is unset, and an empty override
    // makes the constructor use the shell folder.
    folders.FUserDataOverride = qEnvironmentVariable("VELMARO_USER_DATA_DIR");
    folders.FCommonDataOverride = qEnvironmentVariable("VELMARO_COMMON_DATA_DIR");
    return folders;
}

QString TCLSettings::ConfigPathWordFor(const QString &strConfigPath, const QString &strModuleFile)
{
    // "Maker\Tool" or "Maker/Tool" names nested folders; the word never leaves its base folder.
    QString path = strConfigPath.trimmed();
    // Example: " Maker\..\Tool/ " is trimmed and split into Maker and Tool, giving "Maker/Tool";
    // "." and ".." are dropped, not resolved.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QStringLiteral(".") && part != QStringLiteral(".."))
            parts.append(part);
    }
    if (!parts.isEmpty())
        return parts.join(QLatin1Char('/'));
    // Each installation keeps its own data: /opt/velmaro/velmaro gives _opt_velmaro_velmaro.
    QString word = strModuleFile;
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/')})
        word.replace(c, QLatin1Char('_'));
    // An empty module path gives the fixed word instead of an empty folder name.
    return word.isEmpty() ? QStringLiteral("Velmaro") : word;
}

TCLSettings::TCLSettings(const TCLSettingsFolders &folders, const QString &strFileName,
                         TSaveErrorHandler onSaveError)
    : OnSaveError(std::move(onSaveError))
{
    // When a name is given, the setting file and the const file share it and the OEM file becomes
    // "oem." plus that name.
    FSettingFilename = strFileName.isEmpty() ? QStringLiteral("setting.dat") : strFileName;
    const QString constFileName = strFileName.isEmpty() ? QStringLiteral("const.dat") : strFileName;

    FConstDataPath = WithSlash(GetLongPath(folders.FProgramFolder));
    FConstValueIni = std::make_unique<TIniFile>(FConstDataPath + constFileName);
    FOemValueIni = std::make_unique<TIniFile>(FConstDataPath + QStringLiteral("oem.") + constFileName);

    // No user file is open yet, so only the engine and the shipped files answer here.
    FConfigPathWord = ConfigPathWordFor(GetSettingString(QStringLiteral("App.ConfigPath")),
                                        folders.FModuleFile);

    // An override is made absolute; otherwise the word is joined to the per-user shell folder. The
    // outer WithSlash ends both forms with "/".
    FUserDataPathCurrentUser = WithSlash(
        !folders.FUserDataOverride.isEmpty()
            ? QDir(folders.FUserDataOverride).absolutePath()
            : WithSlash(folders.FUserAppData) + FConfigPathWord);
    // A folder shared by the whole system follows the system's lower-case custom.
    FUserDataPathAllUsers = WithSlash(
        !folders.FCommonDataOverride.isEmpty()
            ? QDir(folders.FCommonDataOverride).absolutePath()
            : WithSlash(folders.FCommonAppData) + FConfigPathWord.toLower());
    // Without this, an empty common folder would leave just the lower-cased word, a path relative
    // to the current folder. An empty path makes IsAllUserPathWriteable return false.
    if (folders.FCommonDataOverride.isEmpty() && folders.FCommonAppData.isEmpty())
        FUserDataPathAllUsers.clear();

    bool bAllUser = false;
    // This is read before any user file is open, so only the engine and the shipped files can set
    // it.
    if (GetSettingInteger(QStringLiteral("Setting.NoAllUser")) != 0) {
        bAllUser = false; // UserFlag.ini is neither read nor changed
    } else if (IsAllUserFlagExists()) {
        bAllUser = GetAllUserFlag();
        if (bAllUser && !IsAllUserPathWriteable()) {
            bAllUser = false;
            SetAllUserFlag(false);
        }
    } else {
        // With no flag yet, this start decides by whether the shared folder can be written and
        // records the choice.
        bAllUser = IsAllUserPathWriteable();
        SetAllUserFlag(bAllUser);
    }
    // The decision itself, not a re-read of the flag file: if that file could not be
    // written, reading it back would say "all users" even for an unwritable folder.
    SetAllUser(bAllUser);

    // The count read before the increment is kept for this run. The stored value stops at the int
    // maximum instead of wrapping to a negative number.
    FRunTimes = GetSettingInteger(QStringLiteral("RunTimes"));
    const int iNext = FRunTimes < std::numeric_limits<int>::max() ? FRunTimes + 1 : FRunTimes;
    SetSettingInteger(QStringLiteral("RunTimes"), iNext);
}

TCLSettings::~TCLSettings() = default;

QString TCLSettings::GetSettingString(const QString &strName) const
{
    QString value;
    if (FEngine && LookupIn(FEngine->SettingOverwrite(), strName, value))
        return value;
    // ValueExists is tested rather than a non-empty value, so an empty value in the user file
    // still hides the shipped and default values.
    if (FSettingIni && FSettingIni->ValueExists(kSetting, strName))
        return FSettingIni->ReadString(kSetting, strName, QString());
    if (FOemValueIni->ValueExists(kSetting, strName))
        return FOemValueIni->ReadString(kSetting, strName, QString());
    if (FConstValueIni->ValueExists(kSetting, strName))
        return FConstValueIni->ReadString(kSetting, strName, QString());
    if (FEngine && LookupIn(FEngine->SettingDefault(), strName, value))
        return value;
    TraceTag(QStringLiteral("CLSettings"), QStringLiteral("Setting Not Found :") + strName);
    return QString();
}

// True only for the overwrite layer, which no write to the user file can change.
bool TCLSettings::IsForcedSetting(const QString &strName) const
{
    QString value;
    return FEngine && LookupIn(FEngine->SettingOverwrite(), strName, value);
}

bool TCLSettings::IsOemSetting(const QString &strName) const
{
    return FOemValueIni->ValueExists(kSetting, strName);
}

// Skips the overwrite, user and default layers; a name found in neither shipped file reads as
// empty.
QString TCLSettings::GetShippedSettingString(const QString &strName) const
{
    if (FOemValueIni->ValueExists(kSetting, strName))
        return FOemValueIni->ReadString(kSetting, strName, QString());
    return FConstValueIni->ReadString(kSetting, strName, QString());
}

QStringList TCLSettings::ShippedSettingNames() const
{
    QStringList names;
    FOemValueIni->ReadSection(kSetting, names);
    FConstValueIni->ReadSection(kSetting, names);
    return names;
}

int TCLSettings::GetSettingInteger(const QString &strName) const
{
    return SafeStrToInt(GetSettingString(strName), 0);
}

double TCLSettings::GetSettingFloat(const QString &strName) const
{
    // Written with "." always; text in the user's own locale (edited by hand) reads too.
    const QString text = GetSettingString(strName).trimmed();
    // Example: "1.5" parses in the C locale, while "1,5" fails there and is read by a system
    // locale that uses a decimal comma. Rejecting group separators keeps "1,500" from being read
    // as 1500 in the C locale. Text that neither locale can read gives 0.0.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool bOk = false;
    double value = c.toDouble(text, &bOk);
    if (bOk)
        return value;
    QLocale local = QLocale::system();
    local.setNumberOptions(QLocale::RejectGroupSeparator);
    value = local.toDouble(text, &bOk);
    return bOk ? value : 0.0;
}

bool TCLSettings::GetSettingBool(const QString &strName) const
{
    return GetSettingInteger(strName) != 0;
}

bool TCLSettings::SetSettingstring(const QString &strName, const QString &strValue)
{
    if (!FSettingIni)
        return false;
    // A name that would not read back as itself (a "[x]" would open a section and hide every
    // later setting) is not stored.
    if (!FSettingIni->WriteString(kSetting, strName, strValue))
        return false;
    return Save(*FSettingIni);
}

bool TCLSettings::SetSettingInteger(const QString &strName, int iValue)
{
    return SetSettingstring(strName, QString::number(iValue));
}

bool TCLSettings::SetSettingFloat(const QString &strName, double fValue)
{
    // Seventeen significant digits in 'g' form let any double read back through GetSettingFloat's
    // C-locale parse as the same value.
    return SetSettingstring(strName, QLocale::c().toString(fValue, 'g', 17));
}

bool TCLSettings::SetSettingBool(const QString &strName, bool ibValue)
{
    return SetSettingstring(strName, ibValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCLSettings::GetMessageShowAgainFlag(int iNumber) const
{
    // Without a user file, every message counts as still to be shown.
    return !FSettingIni || FSettingIni->ReadBool(kShowAgain, QString::number(iNumber), true);
}

bool TCLSettings::SetMessageShowAgainFlag(int iNumber, bool bValue)
{
    if (!FSettingIni)
        return false;
    FSettingIni->WriteBool(kShowAgain, QString::number(iNumber), bValue);
    return Save(*FSettingIni);
}

int TCLSettings::GetMessageShowAgainResult(int iNumber) const
{
    return FSettingIni ? FSettingIni->ReadInteger(kShowAgainResult, QString::number(iNumber), 1)
                       : 1;
}

bool TCLSettings::SetMessageShowAgainResult(int iNumber, int iValue)
{
    if (!FSettingIni)
        return false;
    FSettingIni->WriteInteger(kShowAgainResult, QString::number(iNumber), iValue);
    return Save(*FSettingIni);
}

// Erasing both sections returns every message to "show again" with result 1, the read defaults
// above.
bool TCLSettings::ClearShowAgainFlag()
{
    if (!FSettingIni)
        return false;
    FSettingIni->EraseSection(kShowAgain);
    FSettingIni->EraseSection(kShowAgainResult);
    return Save(*FSettingIni);
}

QString TCLSettings::UserFlagFile() const
{
    // Creates the per-user folder as a side effect, even for the read-only flag checks below.
    QDir().mkpath(FUserDataPathCurrentUser);
    return FUserDataPathCurrentUser + QStringLiteral("UserFlag.ini");
}

bool TCLSettings::IsAllUserFlagExists() const
{
    return TIniFile(UserFlagFile()).ValueExists(kFlag, kAllUsers);
}

bool TCLSettings::GetAllUserFlag() const
{
    return TIniFile(UserFlagFile()).ReadBool(kFlag, kAllUsers, true);
}

bool TCLSettings::SetAllUserFlag(bool bValue)
{
    TIniFile ini(UserFlagFile());
    ini.WriteBool(kFlag, kAllUsers, bValue);
    return Save(ini);
}

bool TCLSettings::IsAllUserPathWriteable() const
{
    // mkpath creates the folder first, so writability is tested on a folder that exists; an empty
    // all-users path counts as not writable.
    if (FUserDataPathAllUsers.isEmpty() || !QDir().mkpath(FUserDataPathAllUsers))
        return false;
    return CheckFileAccess(KAccessWrite, FUserDataPathAllUsers);
}

void TCLSettings::SetAllUser(bool bValue)
{
    FAllUser = bValue;
    const QString folder = bValue ? FUserDataPathAllUsers : FUserDataPathCurrentUser;
    QDir().mkpath(folder);
    FUserDataPath = WithSlash(GetLongPath(folder));

    // The old file is released before the new one opens. A missing setting file is created holding
    // a single blank so that it exists when TIniFile opens it.
    FSettingIni.reset();
    const QString file = FUserDataPath + FSettingFilename;
    if (!QFileInfo::exists(file))
        WriteTextToFile(QStringLiteral(" "), file);
    FSettingIni = std::make_unique<TIniFile>(file);
}

bool TCLSettings::UpdateSettingINI()
{
    return FSettingIni && Save(*FSettingIni);
}

int TCLSettings::GetRunDays() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The program folder is taken without its trailing slash. An empty all-users path is passed
    // too and is skipped whenever its creation time cannot be read.
    const QString folders[] = {
        FConstDataPath.left(FConstDataPath.size() - 1),
        FUserDataPathCurrentUser,
        FUserDataPathAllUsers,
    };
    qint64 best = 0;
    for (const QString &folder : folders) {
        TFileTime created = 0;
        if (!GetFileCreationTime(folder, created))
            continue;
        // Both times in UTC, so the zone offset never adds or loses a day.
        const qint64 days = std::llabs(FileTimeToDate(created).msecsTo(now)) / 86400000;
        best = std::max(best, days);
    }
    return int(std::min<qint64>(best, std::numeric_limits<int>::max()));
}

// Every setter ends here: a write that fails is traced and passed to OnSaveError by file name, and
// the caller gets false.
bool TCLSettings::Save(const TIniFile &ini)
{
    if (ini.UpdateFile())
        return true;
    TraceTag(QStringLiteral("CLSettings"), QStringLiteral("Cannot save ") + ini.FileName());
    if (OnSaveError)
        OnSaveError(ini.FileName());
    return false;
}

TCLSettings &CLSettings()
{
    // Built on first use with the environment's folders, the default file names and the save-error
    // handler in place at that moment.
    std::unique_ptr<TCLSettings> &instance = Instance();
    if (!instance)
        instance = std::make_unique<TCLSettings>(TCLSettingsFolders::FromEnvironment(), QString(),
                                                 InstanceSaveErrorHandler());
    return *instance;
}

// The next CLSettings() call builds a new instance, which reads the folders again and raises
// RunTimes again.
void FreeCLSettings() { Instance().reset(); }

void SetCLSettingsSaveErrorHandler(TCLSettings::TSaveErrorHandler handler)
{
    InstanceSaveErrorHandler() = std::move(handler);
}

} // namespace velmaro
