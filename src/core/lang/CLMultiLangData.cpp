/*
 * Wraps two parsed language stores, a current language and a default one, which both start from
 * the built-in English lines. Every text lookup is answered from the current store first and from
 * the default second. A found text then has "{AppName}" filled from a cached name that AppName()
 * reads from [AppRes], and each file load refreshes that cache. Registered window appliers are
 * called through ApplyClients, UpdateClients and ClearClients, which cope with clients
 * unregistering during the call. The class also holds the template-export settings, including a
 * case-folded set of exclusion patterns that IsPropExcluded checks.
 */
#include "core/lang/CLMultiLangData.h"

#include "core/common/NameValueList.h"
#include "core/lang/BuiltInLanguage.h"
#include "core/lang/CLMultiLangClient.h"

#include <algorithm>

namespace velmaro {

namespace {

// A function-local static, built once on first use and shared by GetProp and AppName.
const QString &AppResSection()
{
    static const QString name = QStringLiteral("AppRes");
    return name;
}

const QString &AppNameKey()
{
    static const QString name = QStringLiteral("AppName");
    return name;
}

} // namespace

TCLMultiLangData::TCLMultiLangData(QObject *parent)
    : QObject(parent)
{
    // Goes through SetExcludeProps so that FExcludeIndex is filled too, and IsPropExcluded works
    // from the start.
    SetExcludeProps(DefaultExcludeProps());
    // Both stores get the same lines, so until a file is loaded the current and the default
    // language give identical answers.
    const QStringList builtIn = BuiltInLanguageLines();
    FLangCurrentData.SetData(builtIn);
    FLangDefaultData.SetData(builtIn);
}

TCLMultiLangData::~TCLMultiLangData() = default;

QStringList TCLMultiLangData::DefaultExcludeProps()
{
    // ":TComponentName" and ".SkinDataName" are listed twice. The case-folded set keeps one of
    // each, so the repeat changes no result.
    return {QStringLiteral("TWebBrowser:"),        QStringLiteral(":TComponentName"),
            QStringLiteral(".SkinDataName"),       QStringLiteral("TspResourceStrData:"),
            QStringLiteral("TShockwaveFlash:"),    QStringLiteral("TspSkinNotebook:"),
            QStringLiteral("TEmbeddedWB:"),        QStringLiteral("TspCompressedStoredSkin:"),
            QStringLiteral("TspSkinMessage:"),     QStringLiteral("TCLEngine:"),
            QStringLiteral("TspSkinData:"),        QStringLiteral(".Text"),
            QStringLiteral("TIEDownload:"),        QStringLiteral(":TComponentName"),
            QStringLiteral(".SkinDataName"),       QStringLiteral(".EditSkinDataName"),
            QStringLiteral(".LabelSkinDataName"),  QStringLiteral(".ButtonSkinDataName"),
            QStringLiteral(".BothSkinDataName"),   QStringLiteral(".MessageLabelSkinDataName"),
            QStringLiteral(".Category"),           QStringLiteral(".CompressedFileName"),
            QStringLiteral(".TrackBarSkinDataName"), QStringLiteral(".TabWidths"),
            QStringLiteral(".HeaderSkinDataName"), QStringLiteral(".LVHeaderSkinDataName")};
}

void TCLMultiLangData::SetExcludeProps(const QStringList &list)
{
    FExcludeProps = list;
    // Cleared first so that patterns from a previous list stop matching. Entries are stored
    // case-folded, so "TWebBrowser:" and "twebbrowser:" exclude alike.
    FExcludeIndex.clear();
    for (const QString &entry : list)
        FExcludeIndex.insert(entry.toCaseFolded());
}

bool TCLMultiLangData::IsPropExcluded(const QString &strClassName, const QString &strCompName,
                                      const QString &strPropTypeName,
                                      const QString &strPropName) const
{
    // Checked before any pattern. With the flag set, "Label1" or "Edit2" is excluded whatever
    // ExcludeProps holds, and an empty component name never takes this path.
    if (FExcludeNumberEndProps && !strCompName.isEmpty()) {
        const QChar last = strCompName.back();
        if (last >= u'0' && last <= u'9')
            return true;
    }
    const QString colon = QStringLiteral(":");
    const QString dot = QStringLiteral(".");
    // Builds every pattern form this property could match. For class TfrmMain, component btnOk,
    // type TCaption and property Caption these are "TfrmMain:", "TfrmMain:.Caption", ":TCaption",
    // "btnOk.", "btnOk..Caption" and ".Caption". Any one of them in the set excludes the property.
    const QString candidates[] = {
        strClassName + colon,
        strClassName + colon + dot + strPropName,
        colon + strPropTypeName,
        strCompName + dot,
        strCompName + dot + dot + strPropName,
        dot + strPropName,
    };
    for (const QString &candidate : candidates) {
        if (FExcludeIndex.contains(candidate.toCaseFolded()))
            return true;
    }
    return false;
}

bool TCLMultiLangData::GetProp(const QString &strForm, const QString &strComp,
                               const QString &strProp, QString &strValue)
{
    QString value;
    // Falls back to the default store only when the current store lacks the section or the key. A
    // key that is present in the current store with an empty value still wins.
    if (!FLangCurrentData.GetProp(strForm, strComp, strProp, value)
        && !FLangDefaultData.GetProp(strForm, strComp, strProp, value))
        return false;
    // The AppName entry itself is returned unfilled, so a name written as "{AppName}" cannot refer
    // to itself. Every other text gets FAppName, whatever AppName() last cached, matched without
    // regard to case.
    const bool isAppName = strForm.compare(AppResSection(), Qt::CaseInsensitive) == 0
        && strProp.compare(AppNameKey(), Qt::CaseInsensitive) == 0;
    if (!isAppName)
        value.replace(QLatin1StringView("{AppName}"), FAppName, Qt::CaseInsensitive);
    strValue = value;
    return true;
}

void TCLMultiLangData::SetProp(const QString &strForm, const QString &strComp,
                               const QString &strProp, const QString &strValue)
{
    FLangCurrentData.SetProp(strForm, strComp, strProp, strValue);
}

void TCLMultiLangData::ClearForm(const QString &strForm)
{
    FLangCurrentData.ClearForm(strForm);
}

void TCLMultiLangData::UpdateData()
{
    FLangCurrentData.UpdateData();
}

void TCLMultiLangData::GetSectionStrings(const QString &strSection, TNameValueList &sl)
{
    TNameValueList current;
    TNameValueList def;
    FLangCurrentData.GetSectionStrings(strSection, current);
    FLangDefaultData.GetSectionStrings(strSection, def);
    // A name that sl already holds is never overwritten, and a name counts once whatever its case.
    // Current-language lines are added before default ones, so the current language wins. For
    // example, with sl holding "A=1", current holding "a=2" and "B=3", and the default holding
    // "b=4" and "C=5", sl gains "B=3" and "C=5".
    QSet<QString> present; // names already in sl, case-folded
    for (const QString &line : std::as_const(sl.Lines())) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            present.insert(line.left(eq).toCaseFolded());
    }
    for (const TNameValueList *source : {&current, &def}) {
        for (const QString &line : source->Lines()) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString folded = line.left(eq).toCaseFolded();
            if (!present.contains(folded)) {
                present.insert(folded);
                sl.Add(line);
            }
        }
    }
}

bool TCLMultiLangData::LoadCurrentFromFile(const QString &fn)
{
    FAppName.clear();
    const bool ok = FLangCurrentData.LoadFromFile(fn);
    AppName(); // also after a failed load, so texts keep the name of the language in use
    // Windows are re-applied only after a successful read. After a failed read they keep showing
    // the texts they already have.
    if (ok)
        ApplyClients();
    return ok;
}

bool TCLMultiLangData::LoadDefaultFromFile(const QString &fn)
{
    FAppName.clear();
    // No clients are re-applied here. The new default only shows through lookups that windows make
    // later.
    const bool ok = FLangDefaultData.LoadFromFile(fn);
    AppName();
    return ok;
}

bool TCLMultiLangData::SaveCurrentToFile(const QString &fn)
{
    return FLangCurrentData.SaveToFile(fn);
}

void TCLMultiLangData::ClearCurrentAll()
{
    FLangCurrentData.ClearAll();
}

void TCLMultiLangData::ClearCurrentAllForm()
{
    FLangCurrentData.ClearAllForm();
}

void TCLMultiLangData::CurrentToDefault()
{
    // Copies the lines only; the receiving store parses them on its next lookup.
    FLangCurrentData.AssignTo(FLangDefaultData);
}

void TCLMultiLangData::DefaultToCurrent()
{
    FLangDefaultData.AssignTo(FLangCurrentData);
}

void TCLMultiLangData::AddClient(ICLMultiLangClient *pClient)
{
    // Null pointers and clients already registered are ignored. Each client is therefore held at
    // most once, and RemoveClient needs to erase only one entry.
    if (pClient && std::find(FClients.begin(), FClients.end(), pClient) == FClients.end())
        FClients.push_back(pClient);
}

void TCLMultiLangData::RemoveClient(ICLMultiLangClient *pClient)
{
    const auto it = std::find(FClients.begin(), FClients.end(), pClient);
    if (it != FClients.end())
        FClients.erase(it);
}

// The client calls work on a copy: an applier may unregister itself (or another one) while
// it runs; one removed meanwhile is not called any more.
void TCLMultiLangData::ApplyClients()
{
    const auto clients = FClients;
    // A client added during the loop is not in the copy, so it is not called this time.
    for (ICLMultiLangClient *client : clients) {
        if (std::find(FClients.begin(), FClients.end(), client) != FClients.end())
            client->ApplyData();
    }
}

void TCLMultiLangData::UpdateClients()
{
    const auto clients = FClients;
    for (ICLMultiLangClient *client : clients) {
        if (std::find(FClients.begin(), FClients.end(), client) != FClients.end())
            client->UpdateData();
    }
}

void TCLMultiLangData::ClearClients()
{
    const auto clients = FClients;
    for (ICLMultiLangClient *client : clients) {
        if (std::find(FClients.begin(), FClients.end(), client) != FClients.end())
            client->ClearData();
    }
}

QString TCLMultiLangData::AppName()
{
    QString name;
    // When neither store has the entry, name stays empty and so does the cache, and "{AppName}" in
    // later texts is replaced by nothing.
    GetProp(AppResSection(), QString(), AppNameKey(), name);
    FAppName = name;
    return FAppName;
}

QString TCLMultiLangData::InfoValue(const QString &strKey)
{
    QString value;
    // Reads the [Info] section. The built-in text has no such section, so these values are empty
    // until a loaded file supplies one.
    GetProp(QStringLiteral("Info"), QString(), strKey, value);
    return value;
}

QString TCLMultiLangData::CurrentLanguage()
{
    return InfoValue(QStringLiteral("Language"));
}

QString TCLMultiLangData::CurrentLanguageTranslator()
{
    return InfoValue(QStringLiteral("Translator"));
}

QString TCLMultiLangData::CurrentVersion()
{
    return InfoValue(QStringLiteral("Version"));
}

} // namespace velmaro
