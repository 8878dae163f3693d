// The applier on real windows: texts found by section, component and property name land in
// the window, its embedded frame keeps to its own section, nothing without a name or a
// property is touched, and the template export writes what a translator needs.
#include "LangProbes.h"
#include "QtPrinters.h"
#include "TestEnv.h"
#include "core/common/TextLines.h"
#include "gui/frame/CLLanguage.h"
#include "gui/lang/CLMultiLang.h"
#include "core/lang/CLMultiLangData.h"
#include "core/lang/CLMultiLangLan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>

namespace velmaro {
namespace {

using test::TfrmProbeDialog;

QString S(const char *text) { return QString::fromUtf8(text); }

QStringList Items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

void LoadCurrent(TCLMultiLangData &lang, const char *text)
{
    lang.CurrentLan().LoadFromString(S(text));
    lang.ApplyClients();
}

TEST(MultiLang, AppliesTheWindowsSectionWhenCreatedAndAfterEveryLoad)
{
    TCLMultiLangData lang;
    lang.CurrentLan().LoadFromString(S(test::kProbeGerman));
    TfrmProbeDialog dlg(&lang);
    EXPECT_EQ(dlg.FMultiLang->Section(), S("TfrmProbeDialog"));

    EXPECT_EQ(dlg.windowTitle(), S("Probe auf Deutsch"));
    EXPECT_EQ(dlg.lblTitle->text(), S("Titel:"));
    EXPECT_EQ(dlg.btnCancel->text(), S("&Abbrechen"));
    EXPECT_EQ(dlg.btnCancel->toolTip(), S("Schließen, ohne zu speichern"));
    EXPECT_EQ(dlg.cbAuto->text(), S("Automatisch"));
    EXPECT_EQ(Items(dlg.cbbEdition), (QStringList{S("alle Versionen"), S("Live-Version")}));
    EXPECT_EQ(dlg.lblInfo->text(), S("Erste Zeile\n\nZweite Zeile"));
    EXPECT_EQ(dlg.lvTasks->headerItem()->text(1), S("Dauer"));
    EXPECT_EQ(dlg.lvTasks->columnCount(), 3); // the key with index 5 adds nothing
    EXPECT_EQ(dlg.pcPages->tabText(0), S("Allgemein"));
    EXPECT_EQ(dlg.edtArtist->placeholderText(), S("Interpret"));
    // What the user typed, what has no name, and names themselves are left alone.
    EXPECT_EQ(dlg.edtArtist->text(), S("typed by the user"));
    EXPECT_EQ(dlg.lblUnnamed->text(), S("No name"));
    EXPECT_EQ(dlg.btnOk->objectName(), S("btnOk"));
    // The embedded frame takes its own section, not the dialog's entry of the same name.
    EXPECT_EQ(dlg.frmFrame->lblFrame->text(), S("Rahmenbeschriftung"));

    // A language that has no entry for a text, nor has the English default, leaves the text
    // the window shows now: neither the designed one nor an empty one comes back.
    QSignalSpy changed(dlg.FMultiLang, &TCLMultiLang::OnChangeLanguage);
    lang.ClearCurrentAll();
    lang.ApplyClients();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dlg.windowTitle(), S("Probe auf Deutsch"));
    EXPECT_EQ(dlg.lblTitle->text(), S("Titel:"));
    EXPECT_EQ(Items(dlg.cbbEdition), (QStringList{S("alle Versionen"), S("Live-Version")}));
    EXPECT_EQ(dlg.lvTasks->headerItem()->text(1), S("Dauer"));
    EXPECT_EQ(dlg.pcPages->tabText(0), S("Allgemein"));
    EXPECT_EQ(dlg.frmFrame->lblFrame->text(), S("Rahmenbeschriftung"));

    // The default data answers where the current language is silent.
    lang.DefaultLan().LoadFromString(S("[TfrmProbeDialog]\nlblTitle.Caption=Title:\n"));
    LoadCurrent(lang, "[TfrmProbeDialog]\nbtnCancel.Caption=Abbruch\n");
    EXPECT_EQ(dlg.lblTitle->text(), S("Title:"));
    EXPECT_EQ(dlg.btnCancel->text(), S("Abbruch"));
    EXPECT_EQ(dlg.windowTitle(), S("Probe auf Deutsch"));
    EXPECT_EQ(changed.count(), 2);
}

TEST(MultiLang, EmptyEntryEmptiesAndWindowWithoutSectionKeepsItsTexts)
{
    TCLMultiLangData lang;
    lang.CurrentLan().LoadFromString(S("[TfrmProbeDialog]\nlblTitle.Caption=\n[TfrmOther]\nbtnOk.Caption=X\n"));
    TfrmProbeDialog dlg(&lang);
    EXPECT_EQ(dlg.lblTitle->text(), QString());
    EXPECT_EQ(dlg.btnOk->text(), S("&OK"));
}

TEST(MultiLang, AppliersLeaveTheDataWithTheirWindow)
{
    TCLMultiLangData lang;
    {
        TfrmProbeDialog dlg(&lang);
        EXPECT_EQ(lang.Clients().size(), 2u); // the dialog and its frame
    }
    EXPECT_TRUE(lang.Clients().empty());
    LoadCurrent(lang, test::kProbeGerman); // nobody left to call

    // Data that goes first leaves appliers that do nothing.
    auto data = std::make_unique<TCLMultiLangData>();
    TfrmProbeDialog dlg(data.get());
    data.reset();
    dlg.FMultiLang->ApplyData();
    EXPECT_EQ(dlg.FMultiLang->LanguageData(), nullptr);
}

// The template a translator starts from, read back as a language.
TCLMultiLangLan Exported(TCLMultiLangData &lang, QString *pText = nullptr)
{
    QTemporaryDir dir(test::IsolatedRoot() + S("/export-XXXXXX"));
    const QString file = dir.filePath(S("Template.lan"));
    EXPECT_TRUE(ExportLanguageTemplate(lang, file));
    TCLMultiLangLan out;
    EXPECT_TRUE(out.LoadFromFile(file));
    if (pText) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        *pText = QString::fromUtf8(f.readAll());
    }
    return out;
}

bool Has(TCLMultiLangLan &lan, const char *section, const char *key, QString *pValue = nullptr)
{
    QString value;
    const bool found = lan.GetProp(S(section), QString(), S(key), value);
    if (pValue)
        *pValue = value;
    return found;
}

TEST(LanguageExport, WritesEveryOpenWindowOverTheWholeLanguage)
{
    TCLMultiLangData lang;
    TfrmProbeDialog dlg(&lang);
    auto *browser = new QWebEngineView(&dlg);
    browser->setObjectName(S("wbMain"));
    QString text;
    TCLMultiLangLan out = Exported(lang, &text);

    QString value;
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "frmProbeDialog.Caption", &value));
    EXPECT_EQ(value, S("Probe"));
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "cbbEdition.Items", &value));
    EXPECT_EQ(value, S("all editions\r\nlive edition"));
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "lvTasks.Columns[2].Caption", &value));
    EXPECT_EQ(value, S("Status"));
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "tsGeneral.Caption", &value));
    EXPECT_EQ(value, S("General"));
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "edtArtist.TextHint", &value));
    EXPECT_EQ(value, S("Artist"));
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "lblTitle.Hint")); // empty texts are kept by default
    EXPECT_TRUE(Has(out, "TfrmProbeFrame", "lblFrame.Caption"));
    EXPECT_FALSE(Has(out, "TfrmProbeDialog", "lblFrame.Caption"));
    // Left out: typed text (".Text"), names, unnamed components.
    EXPECT_FALSE(Has(out, "TfrmProbeDialog", "edtArtist.Text"));
    EXPECT_FALSE(text.contains(S(".Name=")));
    EXPECT_FALSE(text.contains(S("No name")));
    EXPECT_FALSE(text.contains(S("wbMain."))); // the browser shows pages, not texts
    // A label's text goes out once, under the name of its kind.
    EXPECT_TRUE(Has(out, "TfrmProbeDialog", "lblInfo.Lines"));
    EXPECT_FALSE(Has(out, "TfrmProbeDialog", "lblInfo.Caption"));
    EXPECT_FALSE(Has(out, "TfrmProbeDialog", "lblTitle.Lines"));
    EXPECT_FALSE(lang.ExcludeProps().contains(S("QWebEngineView:"))); // the settings stay
    // The rest of the language and a file description to fill in, in the canonical order.
    EXPECT_TRUE(Has(out, "SkinRes", "MSG_CAP_SHOWFLAG"));
    EXPECT_TRUE(Has(out, "LibRes", "Update.NetError"));
    EXPECT_TRUE(Has(out, "AppRes", "Tpl.ResultFile"));
    EXPECT_TRUE(Has(out, "Info", "Translator"));
    EXPECT_TRUE(text.startsWith(S("[Info]")));
    EXPECT_LT(text.indexOf(S("[AppRes]")), text.indexOf(S("[TfrmProbeDialog]")));
}

// One export setting and the keys it must leave out or keep.
struct TExclusionCase {
    const char *Name;
    std::function<void(TCLMultiLangData &)> Set;
    std::vector<const char *> Absent;
    std::vector<const char *> Present;
};

void PrintTo(const TExclusionCase &c, std::ostream *os) { *os << c.Name; }

class LanguageExportExclusion : public ::testing::TestWithParam<TExclusionCase> {};

TEST_P(LanguageExportExclusion, LeavesOutWhatTheSettingsSay)
{
    TCLMultiLangData lang;
    GetParam().Set(lang);
    TfrmProbeDialog dlg(&lang);
    TCLMultiLangLan out = Exported(lang);
    for (const char *key : GetParam().Absent)
        EXPECT_FALSE(Has(out, "TfrmProbeDialog", key)) << key;
    for (const char *key : GetParam().Present)
        EXPECT_TRUE(Has(out, "TfrmProbeDialog", key)) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LanguageExportExclusion,
    ::testing::Values(
        TExclusionCase{"defaults", [](TCLMultiLangData &) {}, {"edtArtist.Text"},
                       {"btnExtra2.Caption", "btnLinked.Caption", "lblTitle.Hint"}},
        TExclusionCase{"number_end", [](TCLMultiLangData &l) { l.SetExcludeNumberEndProps(true); },
                       {"btnExtra2.Caption", "btnExtra2.Hint"}, {"btnOk.Caption"}},
        TExclusionCase{"with_action", [](TCLMultiLangData &l) { l.SetExcludeWithAction(true); },
                       {"btnLinked.Caption", "btnLinked.Hint"}, {"actLinked.Caption", "btnOk.Caption"}},
        TExclusionCase{"empty", [](TCLMultiLangData &l) { l.SetExcludeEmptyProp(true); },
                       {"lblTitle.Hint", "btnOk.Hint"}, {"lblTitle.Caption", "btnCancel.Hint"}},
        TExclusionCase{"class",
                       [](TCLMultiLangData &l) { l.SetExcludeProps(l.ExcludeProps() + QStringList{S("QCheckBox:")}); },
                       {"cbAuto.Caption", "cbAuto.Hint"}, {"btnOk.Caption"}},
        TExclusionCase{"class_property",
                       [](TCLMultiLangData &l) {
                           l.SetExcludeProps(l.ExcludeProps() + QStringList{S("QPushButton:.Hint")});
                       },
                       {"btnOk.Hint", "btnCancel.Hint"}, {"btnOk.Caption", "cbAuto.Hint"}},
        TExclusionCase{"component",
                       [](TCLMultiLangData &l) { l.SetExcludeProps(l.ExcludeProps() + QStringList{S("lvTasks.")}); },
                       {"lvTasks.Columns[0].Caption", "lvTasks.Hint"}, {"lblTitle.Caption"}},
        TExclusionCase{"component_property",
                       [](TCLMultiLangData &l) {
                           l.SetExcludeProps(l.ExcludeProps() + QStringList{S("btnCancel..Hint")});
                       },
                       {"btnCancel.Hint"}, {"btnCancel.Caption", "btnOk.Hint"}},
        TExclusionCase{"property_type",
                       [](TCLMultiLangData &l) { l.SetExcludeProps(l.ExcludeProps() + QStringList{S(":TStrings")}); },
                       {"cbbEdition.Items", "lblInfo.Lines"}, {"cbbEdition.Hint"}}),
    [](const ::testing::TestParamInfo<TExclusionCase> &info) { return std::string(info.param.Name); });

TEST(LanguageExport, TemplateLoadedAgainGivesTheSameTexts)
{
    TCLMultiLangData german;
    german.CurrentLan().LoadFromString(S(test::kProbeGerman));
    TfrmProbeDialog source(&german);
    QTemporaryDir dir(test::IsolatedRoot() + S("/roundtrip-XXXXXX"));
    const QString file = dir.filePath(S("Copy.lan"));
    ASSERT_TRUE(ExportLanguageTemplate(german, file));

    TCLMultiLangData copy;
    ASSERT_TRUE(copy.LoadCurrentFromFile(file));
    TfrmProbeDialog target(&copy);
    EXPECT_EQ(target.windowTitle(), source.windowTitle());
    EXPECT_EQ(Items(target.cbbEdition), Items(source.cbbEdition));
    EXPECT_EQ(target.lblInfo->text(), source.lblInfo->text());
    EXPECT_EQ(target.btnCancel->toolTip(), source.btnCancel->toolTip());
    EXPECT_EQ(target.lvTasks->headerItem()->text(1), S("Dauer"));
    EXPECT_EQ(target.frmFrame->lblFrame->text(), S("Rahmenbeschriftung"));
}

} // namespace
} // namespace velmaro
