// The program's language data: fallback to the built-in texts, the application name,
// merged section copies, language loads and their appliers, export exclusions.
#include "core/common/NameValueList.h"
#include "core/lang/CLMultiLangClient.h"
#include "core/lang/CLMultiLangData.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using velmaro::TCLMultiLangData;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The write is flushed when the QFile is destroyed on return, before the caller loads the path. An
// open failure is recorded without stopping, and the later load then fails.
QString WriteLan(const char *name, const char *text)
{
    const QString path = QDir(velmaro::test::IsolatedRoot()).filePath(S(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

QString Get(TCLMultiLangData &data, const char *form, const char *key)
{
    QString value = S("<none>");
    data.GetProp(S(form), QString(), S(key), value);
    return value;
}

// "\xc3\x9c" is closed off before "ber" because a hex escape is greedy and would otherwise swallow
// the hex digit 'b'. lblSupport.Caption and MSG_BTN_OK are left empty to test how empty entries
// are handled.
const char kGerman[] = "[Info]\nLanguage=Deutsch\nTranslator=Jo\nVersion=2\n"
                       "[LibRes]\nbtnCancel.Caption=&Abbrechen\nlblSupport.Caption=\n"
                       "TfrmCLAboutForm.Caption=\xc3\x9c" "ber {appname}\n"
                       "[AppRes]\nAppName=Velmaro {AppName} DE\n"
                       "[SkinRes]\nMSG_BTN_CANCEL=Abbrechen\nMSG_BTN_OK=\n";

TEST(LangData, LookupFallsBackToBuiltInEnglish)
{
    TCLMultiLangData data;
    ASSERT_TRUE(data.LoadCurrentFromFile(WriteLan("de.lan", kGerman)));
    EXPECT_EQ(data.CurrentLanguage(), S("Deutsch"));
    EXPECT_EQ(data.CurrentLanguageTranslator(), S("Jo"));
    EXPECT_EQ(data.CurrentVersion(), S("2"));

    const struct {
        const char *Form;
        const char *Key;
        const char *Expected;
    } cases[] = {
        {"LibRes", "btnCancel.Caption", "&Abbrechen"},
        {"LibRes", "lblSupport.Caption", ""}, // empty in the file: no English fallback
        {"LibRes", "btnOk.Caption", "&Ok"},
        // "{AppName}" in any case becomes the name; the name itself is never filled in.
        {"LibRes", "TfrmCLAboutForm.Caption", "\u00dcber Velmaro {AppName} DE"},
        {"LibRes", "TfrmCLUpdateForm.Caption", "Update Velmaro {AppName} DE"},
        {"appres", "appname", "Velmaro {AppName} DE"},
        {"AppRes", "Status.ConnectingPlayOnline", "<none>"},
        {"LibRes", "lblTimer.Caption", "<none>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Get(data, c.Form, c.Key), S(c.Expected)) << c.Key;
}

TEST(LangData, AppNameIsEmptyUntilFirstRead)
{
    TCLMultiLangData data;
    // Before AppName() is first called, the placeholder is filled with an empty name, which gives
    // "Update ".
    EXPECT_EQ(Get(data, "LibRes", "TfrmCLUpdateForm.Caption"), S("Update "));
    EXPECT_EQ(data.AppName(), S("Velmaro"));
    EXPECT_EQ(Get(data, "LibRes", "TfrmCLUpdateForm.Caption"), S("Update Velmaro"));
    // Both placeholders in this text are filled, so the name appears twice.
    EXPECT_EQ(Get(data, "LibRes", "Update.NetError").count(S("Velmaro")), 2);
}

TEST(LangData, ClearCurrentAllFallsThroughToDefault)
{
    TCLMultiLangData data;
    ASSERT_TRUE(data.LoadCurrentFromFile(WriteLan("de.lan", kGerman)));
    // With the current language cleared, the empty lblSupport entry no longer hides the built-in
    // "Support".
    data.ClearCurrentAll();
    EXPECT_EQ(Get(data, "LibRes", "btnCancel.Caption"), S("&Cancel"));
    EXPECT_EQ(Get(data, "LibRes", "lblSupport.Caption"), S("Support"));
    EXPECT_EQ(data.CurrentLanguage(), QString());
}

TEST(LangData, SectionCopyMergesCurrentOverDefault)
{
    TCLMultiLangData data;
    ASSERT_TRUE(data.LoadCurrentFromFile(WriteLan("de.lan", kGerman)));
    velmaro::TNameValueList target(QStringList{S("msg_btn_yes=Ja")});
    data.GetSectionStrings(S("skinres"), target);
    // The built-in SkinRes entries are merged with the current ones, and "msg_btn_yes=Ja" from the
    // target is part of the count.
    EXPECT_EQ(target.Count(), 121);
    EXPECT_EQ(target.Lines().first(), S("msg_btn_yes=Ja")); // lines already there stay
    EXPECT_EQ(target.Lines().at(1), S("MSG_BTN_CANCEL=Abbrechen"));
    // In a section copy an empty current entry gives way to the built-in value. GetProp instead
    // returns the empty value, as the lblSupport case above shows.
    EXPECT_EQ(target.Value(S("MSG_BTN_OK")), S("OK")); // empty current entry: default wins
    EXPECT_EQ(target.Value(S("MSG_BTN_YESTOALL")), S("&YesToAll"));

    velmaro::TNameValueList lib;
    data.GetSectionStrings(S("LibRes"), lib);
    // Section copies return placeholders as written; only GetProp fills in the application name.
    EXPECT_EQ(lib.Value(S("TfrmCLAboutForm.Caption")), S("\u00dcber {appname}"));
}

TEST(LangData, SetPropAndClearFormWorkOnCurrentOnly)
{
    TCLMultiLangData data;
    data.SetProp(S("TfrmProbe"), S("btnGo"), S("Caption"), S("Go\r\nnow"));
    // SetProp writes only to the current data and encodes the line break as "<BR>".
    EXPECT_TRUE(data.CurrentData().contains(S("btnGo.Caption=Go<BR>now")));
    EXPECT_FALSE(data.DefaultData().contains(S("[TfrmProbe]")));
    data.ClearForm(S("TfrmProbe"));
    QString value;
    EXPECT_FALSE(data.GetProp(S("TfrmProbe"), S("btnGo"), S("Caption"), value));
    EXPECT_FALSE(data.CurrentData().contains(S("[TfrmProbe]")));

    data.SetProp(S("TfrmProbe"), S("btnGo"), S("Caption"), S("Go"));
    // After copying current to default, the entry survives ClearCurrentAll and is found through
    // the default. DefaultToCurrent then makes the two lists equal again.
    data.CurrentToDefault();
    data.ClearCurrentAll();
    EXPECT_TRUE(data.GetProp(S("TfrmProbe"), S("btnGo"), S("Caption"), value));
    data.DefaultToCurrent();
    EXPECT_EQ(data.CurrentData(), data.DefaultData());
}

// Log is not owned and must outlive the client. OnApply lets a test act during its own apply
// callback.
struct TRecordingClient : velmaro::ICLMultiLangClient {
    QString Name;
    QStringList *Log;
    std::function<void()> OnApply;
    TRecordingClient(const char *name, QStringList *log) : Name(S(name)), Log(log) {}
    void ApplyData() override
    {
        Log->append(Name + S(".apply"));
        if (OnApply)
            OnApply();
    }
    void UpdateData() override { Log->append(Name + S(".update")); }
    void ClearData() override { Log->append(Name + S(".clear")); }
};

TEST(LangData, LoadAppliesClientsInRegistrationOrder)
{
    TCLMultiLangData data;
    QStringList log;
    TRecordingClient a("a", &log), b("b", &log), c("c", &log);
    // A repeated AddClient keeps the first position, so the apply order is b then a.
    data.AddClient(&b);
    data.AddClient(&a);
    data.AddClient(&b); // no duplicates
    data.AddClient(&c);
    data.RemoveClient(&c);
    data.RemoveClient(&c); // not registered any more: no effect

    ASSERT_TRUE(data.LoadCurrentFromFile(WriteLan("de.lan", kGerman)));
    EXPECT_EQ(log, (QStringList{S("b.apply"), S("a.apply")}));

    log.clear();
    // Loading the default and clearing the current do not notify clients; only loading the current
    // applied them above.
    ASSERT_TRUE(data.LoadDefaultFromFile(WriteLan("de.lan", kGerman)));
    data.ClearCurrentAll();
    EXPECT_TRUE(log.isEmpty());

    data.UpdateClients();
    // Update and clear calls follow the same registration order.
    data.ClearClients();
    EXPECT_EQ(log, (QStringList{S("b.update"), S("a.update"), S("b.clear"), S("a.clear")}));
}

TEST(LangData, ClientMayUnregisterWhileApplying)
{
    TCLMultiLangData data;
    QStringList log;
    TRecordingClient a("a", &log), b("b", &log);
    a.OnApply = [&] {
        // b is removed before its turn comes, so it is skipped. The loop must tolerate the list
        // shrinking while it runs.
        data.RemoveClient(&a);
        data.RemoveClient(&b);
    };
    data.AddClient(&a);
    data.AddClient(&b);
    data.ApplyClients();
    EXPECT_EQ(log, (QStringList{S("a.apply")}));
    EXPECT_TRUE(data.Clients().empty());
}

TEST(LangData, FailedLoadKeepsLanguageAndName)
{
    TCLMultiLangData data;
    QStringList log;
    TRecordingClient a("a", &log);
    ASSERT_TRUE(data.LoadCurrentFromFile(WriteLan("de.lan", kGerman)));
    data.AddClient(&a);
    // A failed load neither applies clients nor touches the language, the name or the loaded
    // entries.
    EXPECT_FALSE(data.LoadCurrentFromFile(S("/nonexistent/x.lan")));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(data.CurrentLanguage(), S("Deutsch"));
    EXPECT_EQ(Get(data, "LibRes", "TfrmCLUpdateForm.Caption"), S("Update Velmaro {AppName} DE"));
}

TEST(LangData, SaveCurrentRoundTrips)
{
    TCLMultiLangData data;
    ASSERT_TRUE(data.LoadCurrentFromFile(WriteLan("de.lan", kGerman)));
    const QString out = QDir(velmaro::test::IsolatedRoot()).filePath(S("out.lan"));
    ASSERT_TRUE(data.SaveCurrentToFile(out));
    TCLMultiLangData back;
    ASSERT_TRUE(back.LoadCurrentFromFile(out));
    EXPECT_EQ(back.CurrentData(), data.CurrentData());
    // The save puts [Info] first, and the reloaded data equals the in-memory data, which is
    // therefore in that order too.
    EXPECT_EQ(back.CurrentData().first(), S("[Info]"));
}

TEST(LangData, ExportExclusions)
{
    TCLMultiLangData data;
    const struct {
        const char *Class;
        const char *Comp;
        const char *Type;
        const char *Prop;
        bool Excluded;
    } cases[] = {
        {"TWebBrowser", "wbMain", "string", "Caption", true},       // Class:
        {"twebbrowser", "wbMain", "string", "Caption", true},       // without case
        {"TButton", "btnGo", "TComponentName", "Name", true},       // :Type
        {"TButton", "btnGo", "string", "Text", true},               // .Prop
        {"TButton", "btnGo", "string", "SkinDataName", true},
        {"TButton", "btnGo", "string", "Caption", false},
        {"TButton", "btnGo1", "string", "Caption", false},          // digit rule off
    };
    for (const auto &c : cases)
        EXPECT_EQ(data.IsPropExcluded(S(c.Class), S(c.Comp), S(c.Type), S(c.Prop)), c.Excluded)
            << c.Class << " " << c.Comp << " " << c.Prop;

    // The built-in exclusion list has 26 rules. The forms seen above are "Class:" for a whole
    // class, ":Type" for a property type and ".Prop" for a property name, with classes matched
    // without case.
    EXPECT_EQ(data.ExcludeProps().size(), 26);
    // "TButton:.Hint" pairs a class with a property, "btnGo." names a component, and
    // "lblX..Caption" names one property of one component. Property names are matched without
    // case, as "hint" shows.
    data.SetExcludeProps({S("TButton:.Hint"), S("btnGo."), S("lblX..Caption")});
    data.SetExcludeNumberEndProps(true);
    EXPECT_TRUE(data.IsPropExcluded(S("TButton"), S("btnA"), S("string"), S("hint")));
    EXPECT_FALSE(data.IsPropExcluded(S("TButton"), S("btnA"), S("string"), S("Caption")));
    EXPECT_TRUE(data.IsPropExcluded(S("TLabel"), S("btnGo"), S("string"), S("Caption")));
    EXPECT_TRUE(data.IsPropExcluded(S("TLabel"), S("lblX"), S("string"), S("Caption")));
    EXPECT_FALSE(data.IsPropExcluded(S("TLabel"), S("lblX"), S("string"), S("Hint")));
    // With the number-end rule on, a component whose name ends in a digit is excluded even when no
    // rule names it.
    EXPECT_TRUE(data.IsPropExcluded(S("TLabel"), S("lbl7"), S("string"), S("Hint")));
}

} // namespace
