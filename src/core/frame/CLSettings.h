#pragma once

#include "core/common/IniFile.h"
#include "core/common/NameValueList.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmaro {

// What the application engine adds to the settings lookup while it exists: values it
// forces over every file, and defaults below every file.
class ISettingEngineLayers {
public:
    virtual ~ISettingEngineLayers() = default;
    virtual const TNameValueList &SettingOverwrite() const = 0;
    virtual const TNameValueList &SettingDefault() const = 0;
};

// The two lists as the engine starts with them: nothing forced, and the defaults
// "Path.Skins=skins" and "Path.Languages=lang". A program without the engine's window (the
// command-line tool) registers one of these so its lookups answer as the program's do.
class TSettingEngineLayers : public ISettingEngineLayers {
public:
    TSettingEngineLayers();
    const TNameValueList &SettingOverwrite() const override { return FSettingOverwrite; }
    const TNameValueList &SettingDefault() const override { return FSettingDefault; }

    TNameValueList FSettingOverwrite;
    TNameValueList FSettingDefault;
};

// The folders the settings store works with. FromEnvironment() gives the program's own.
struct TCLSettingsFolders {
    QString FProgramFolder;      // holds const.dat and oem.const.dat
    QString FModuleFile;         // the executable: names the data folders without App.ConfigPath
    QString FUserAppData;        // base of the per-user data folder (+ configuration word)
    QString FCommonAppData;      // base of the all-users data folder (+ configuration word)
    QString FUserDataOverride;   // when set: the per-user data folder itself
    QString FCommonDataOverride; // when set: the all-users data folder itself

    // GetProgramFolder(), GetModuleFile(), the user's data folder ($XDG_DATA_HOME) and
    // /var/lib, with $VELMARO_USER_DATA_DIR and $VELMARO_COMMON_DATA_DIR as the overrides.
    static TCLSettingsFolders FromEnvironment();
};

// The layered settings store. A lookup asks, in this order: values forced by the engine,
// the user's setting.dat, oem.const.dat, const.dat, the engine's defaults. Every write goes
// to setting.dat and is saved at once (atomically). The store also keeps the run counter,
// the show-again memory of message boxes and the choice between a per-user and an all-users
// data folder (recorded in UserFlag.ini in the per-user folder).
class TCLSettings {
public:
    using TSaveErrorHandler = std::function<void(const QString &strFile)>;

    // strFileName empty: "setting.dat" and "const.dat"; otherwise that name for both.
    // onSaveError becomes OnSaveError before the first save (the run counter), so a file
    // that cannot be written is reported from the very start.
    explicit TCLSettings(const TCLSettingsFolders &folders, const QString &strFileName = QString(),
                         TSaveErrorHandler onSaveError = {});
    ~TCLSettings();
    TCLSettings(const TCLSettings &) = delete;
    TCLSettings &operator=(const TCLSettings &) = delete;

    // The engine registers itself while it lives (nullptr to leave).
    void SetEngineLayers(const ISettingEngineLayers *pEngine) { FEngine = pEngine; }

    QString GetSettingString(const QString &strName) const;
    int GetSettingInteger(const QString &strName) const;
    double GetSettingFloat(const QString &strName) const;
    bool GetSettingBool(const QString &strName) const;

    // The layers a remote change must respect: whether the engine forces strName, whether the
    // OEM file holds it, and the value shipped beside the program (oem.const.dat, then
    // const.dat; empty when neither has it).
    bool IsForcedSetting(const QString &strName) const;
    bool IsOemSetting(const QString &strName) const;
    QString GetShippedSettingString(const QString &strName) const;
    // The names of section [setting] of both shipped files, OEM file first.
    QStringList ShippedSettingNames() const;

    // The writers return whether setting.dat was saved; on failure OnSaveError is called
    // too, the value stays in memory and the file on disk is left as it was. A name the file
    // cannot hold (TIniFile::IsWritableKey) is not stored: false, without OnSaveError.
    bool SetSettingstring(const QString &strName, const QString &strValue);
    bool SetSettingInteger(const QString &strName, int iValue);
    bool SetSettingFloat(const QString &strName, double fValue);
    bool SetSettingBool(const QString &strName, bool ibValue);

    bool GetMessageShowAgainFlag(int iNumber) const;
    bool SetMessageShowAgainFlag(int iNumber, bool bValue);
    int GetMessageShowAgainResult(int iNumber) const;
    bool SetMessageShowAgainResult(int iNumber, int iValue);
    bool ClearShowAgainFlag();

    bool IsAllUserFlagExists() const;
    bool GetAllUserFlag() const;
    bool SetAllUserFlag(bool bValue);
    bool IsAllUserPathWriteable() const;
    void SetAllUser(bool bValue);

    bool UpdateSettingINI();
    int GetRunDays() const;

    bool AllUser() const { return FAllUser; }
    const QString &UserDataPath() const { return FUserDataPath; }
    int RunTimes() const { return FRunTimes; }
    const QString &ConstDataPath() const { return FConstDataPath; }
    const QString &UserDataPathCurrentUser() const { return FUserDataPathCurrentUser; }
    const QString &UserDataPathAllUsers() const { return FUserDataPathAllUsers; }
    const QString &ConfigPathWord() const { return FConfigPathWord; }
    QString SettingFileName() const { return FUserDataPath + FSettingFilename; }

    // Called with the file's path whenever a settings or flag file could not be saved.
    TSaveErrorHandler OnSaveError;

    // The name of the data folders: App.ConfigPath made a relative path (either separator,
    // no empty, "." or ".." parts), or, when that is empty, the executable's full path with
    // every "\", ":" and "/" turned into "_".
    static QString ConfigPathWordFor(const QString &strConfigPath, const QString &strModuleFile);

private:
    bool Save(const TIniFile &ini);
    QString UserFlagFile() const;

    bool FAllUser = false;
    std::unique_ptr<TIniFile> FConstValueIni;
    std::unique_ptr<TIniFile> FOemValueIni;
    std::unique_ptr<TIniFile> FSettingIni;
    QString FConstDataPath;
    QString FUserDataPath;
    QString FUserDataPathCurrentUser;
    QString FUserDataPathAllUsers;
    int FRunTimes = 0;
    QString FConfigPathWord;
    QString FSettingFilename;
    const ISettingEngineLayers *FEngine = nullptr;
};

// The process-wide store: created on first use with the program's own folders, freed by
// FreeCLSettings() when the program ends. Main thread only.
TCLSettings &CLSettings();
void FreeCLSettings();
// The save-error handler the process-wide store is created with (set it before first use).
void SetCLSettingsSaveErrorHandler(TCLSettings::TSaveErrorHandler handler);

} // namespace velmaro
