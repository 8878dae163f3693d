#pragma once

#include "core/lang/CLMultiLangLan.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmaro {

class ICLMultiLangClient;
class TNameValueList;

// The program's language data: the current language over the built-in English texts.
// Every lookup asks the current language first and the default second; "{AppName}" in a
// found text becomes the application name. Used on the user-interface thread only.
class TCLMultiLangData : public QObject {
    Q_OBJECT
public:
    // Starts with the built-in English texts as both the current and the default language.
    explicit TCLMultiLangData(QObject *parent = nullptr);
    ~TCLMultiLangData() override;

    bool GetProp(const QString &strForm, const QString &strComp, const QString &strProp,
                 QString &strValue);
    void SetProp(const QString &strForm, const QString &strComp, const QString &strProp,
                 const QString &strValue);
    void ClearForm(const QString &strForm);
    void UpdateData();
    // Adds the section's entries to sl (current language first, then the default), each name
    // only when sl does not hold it yet. Empty entries are skipped; no "{AppName}" filling.
    void GetSectionStrings(const QString &strSection, TNameValueList &sl);

    // Loads the current language and re-applies every registered window. Returns false when
    // the file cannot be read; the current language then stays as it was.
    bool LoadCurrentFromFile(const QString &fn);
    bool LoadDefaultFromFile(const QString &fn);
    bool SaveCurrentToFile(const QString &fn);
    void ClearCurrentAll();
    void ClearCurrentAllForm();
    void CurrentToDefault();
    void DefaultToCurrent();

    void AddClient(ICLMultiLangClient *pClient);
    void RemoveClient(ICLMultiLangClient *pClient);
    void ApplyClients();
    void UpdateClients();
    void ClearClients();
    const std::vector<ICLMultiLangClient *> &Clients() const { return FClients; }

    // [AppRes] AppName (current, then default); also refreshes the cached name.
    QString AppName();
    QString CurrentLanguage();
    QString CurrentLanguageTranslator();
    QString CurrentVersion();

    QStringList CurrentData() { return FLangCurrentData.Data(); }
    void SetCurrentData(const QStringList &lines) { FLangCurrentData.SetData(lines); }
    QStringList DefaultData() { return FLangDefaultData.Data(); }
    void SetDefaultData(const QStringList &lines) { FLangDefaultData.SetData(lines); }
    TCLMultiLangLan &CurrentLan() { return FLangCurrentData; }
    TCLMultiLangLan &DefaultLan() { return FLangDefaultData; }

    // Template export settings, read by the window appliers.
    bool ExcludeEmptyProp() const { return FExcludeEmptyProp; }
    void SetExcludeEmptyProp(bool b) { FExcludeEmptyProp = b; }
    const QStringList &ExcludeProps() const { return FExcludeProps; }
    void SetExcludeProps(const QStringList &list);
    bool AutoApply() const { return FAutoApply; }
    void SetAutoApply(bool b) { FAutoApply = b; }
    bool ExcludeNumberEndProps() const { return FExcludeNumberEndProps; }
    void SetExcludeNumberEndProps(bool b) { FExcludeNumberEndProps = b; }
    bool ExcludeWithAction() const { return FExcludeWithAction; }
    void SetExcludeWithAction(bool b) { FExcludeWithAction = b; }

    // True when a template export leaves the property out because of ExcludeProps
    // ("Class:", "Class:.Prop", ":PropType", "Comp.", "Comp..Prop", ".Prop") or, with
    // ExcludeNumberEndProps, because the component's name ends in a digit. Emptiness and
    // linked actions are the applier's to check against ExcludeEmptyProp/ExcludeWithAction.
    bool IsPropExcluded(const QString &strClassName, const QString &strCompName,
                        const QString &strPropTypeName, const QString &strPropName) const;

    // The exclusion list the component starts with.
    static QStringList DefaultExcludeProps();

private:
    QString InfoValue(const QString &strKey);

    bool FExcludeEmptyProp = false;
    QStringList FExcludeProps;
    QSet<QString> FExcludeIndex; // folded entries of FExcludeProps
    bool FAutoApply = true;
    bool FExcludeNumberEndProps = false;
    bool FExcludeWithAction = false;
    TCLMultiLangLan FLangCurrentData;
    TCLMultiLangLan FLangDefaultData;
    std::vector<ICLMultiLangClient *> FClients;
    QString FAppName;
};

} // namespace velmaro
