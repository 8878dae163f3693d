/*
 * Builds a program folder of its own for browse tests and a TSearchBrowser over it, and records
 * what the browser reports. The constructor writes const.dat, oem.const.dat and three page
 * templates. It then creates the settings store, the current info and the browser in that order,
 * because each later one is built from the earlier ones. Pages, page errors and fetch failures
 * collect in lists that WaitForOutcome polls and Clear empties between steps, and Outcome turns
 * them into a failure message. The free functions compute the values tests expect from a catalog.
 */
#include "BrowseFixture.h"

#include "EventWait.h"
#include "FileFixtures.h"
#include "SiteProcess.h"
#include "TestEnv.h"

#include "core/common/FileUtils.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

namespace velmaro::test {

// Each entry's PID takes the entry's own {ID}, and the title appears both as text and URL-encoded
// in the download link.
const char KResultTemplate[] =
    "<h1>{SC_KEY}</h1>\n"
    "<!-- begin block youtube -->"
    "<tr class=\"{DOWNLOADTAB_CLASS}\"><td>{ID}</td><td class=\"t\">{YT_TITLE}</td><td>{RUN_TIME}</td>"
    "<td>{POPULARITY}</td><td><a href=\"zoz:ACTION=Download&ID={YT_ID}&TITLE={YT_TITLE_URL}&LONG={YT_LONG}&PID={ID}\">"
    "d</a></td></tr>\n"
    "<!-- end block youtube -->"
    "<!-- begin block pages --><a href=\"zoz:ACTION=FlipPage&PAGE={PAGE_ID}\">{PAGE}</a><b>{CURRENTPAGE}</b>\n"
    "<!-- end block pages -->";
const char KKeywordTemplate[] =
    "<h1>{TITLE}</h1>\n<!-- begin block keywords --><a href=\"zoz:ACTION=Search&KEYWORD={KEYWORD}\">"
    "{KEYWORDTITLE}</a>\n<!-- end block keywords --><!-- begin block pages -->{PAGE}\n<!-- end block pages -->";
const char KCategoryTemplate[] =
    "<!-- begin block categories --><a href=\"zoz:ACTION=Categories&CATEGORYID={ID}&CATEGORYPAGE=1\">"
    "{CATEGORY_NAME}</a>\n<!-- end block categories -->";

TBrowseHarness::TBrowseHarness(const SiteProcess *site, const QMap<QString, QString> &extra,
                               bool bShippedTemplates)
{
    ProgramFolder = MakeTempFolder(QStringLiteral("program")) + u'/';
    WriteBytes(ProgramFolder + QStringLiteral("const.dat"),
               ReadBytes(QDir(BinDir()).filePath(QStringLiteral("const.dat"))));
    // With a site, the site process writes its addresses together with the extra keys. Otherwise
    // the extra keys alone go into a [setting] section, one key=value line each: {"a":"1"} gives
    // "[setting]\na=1\n".
    if (site) {
        QString error;
        if (!site->WriteOemConstDat(ProgramFolder, extra, &error))
            ADD_FAILURE() << error.toStdString();
    } else {
        QByteArray oemText = "[setting]\n";
        for (auto it = extra.begin(); it != extra.end(); ++it)
            oemText += (it.key() + u'=' + it.value() + u'\n').toUtf8();
        WriteBytes(ProgramFolder + QStringLiteral("oem.const.dat"), oemText);
    }
    const struct {
        const char *Name;
        const char *Text;
    } templates[] = {{"result_en.html", KResultTemplate},
                     {"keywordlist_en.html", KKeywordTemplate},
                     {"categories_en.html", KCategoryTemplate}};
    for (const auto &t : templates) {
        const QString name = QStringLiteral("res/") + QString::fromLatin1(t.Name);
        // Shipped templates are read from the binary folder's res directory. An empty read is
        // reported but still written, so the test goes on with an empty template.
        const QByteArray shipped = bShippedTemplates ? ReadBytes(QDir(BinDir()).filePath(name)) : QByteArray();
        if (bShippedTemplates) {
            EXPECT_FALSE(shipped.isEmpty()) << name.toStdString();
        }
        WriteBytes(ProgramFolder + name, bShippedTemplates ? shipped : QByteArray(t.Text));
    }

    TCLSettingsFolders folders = TCLSettingsFolders::FromEnvironment();
    folders.FProgramFolder = ProgramFolder;
    Settings = std::make_unique<TCLSettings>(folders);
    // Overrides is read on every lookup through the captured this, so a test may change it after
    // construction and the browser sees the change.
    const TSettingLookup lookup = [this](const QString &name) {
        const auto it = Overrides.constFind(name);
        return it != Overrides.constEnd() ? *it : Settings->GetSettingString(name);
    };
    // The English file names, as the built-in language gives them.
    const TTextLookup appText = [](const QString &key) {
        if (key == QStringLiteral("Tpl.ResultFile"))
            return QStringLiteral("res\\result_en.html");
        if (key == QStringLiteral("Tpl.CategoryFile"))
            return QStringLiteral("res\\categories_en.html");
        if (key == QStringLiteral("Tpl.KeywordListFile"))
            return QStringLiteral("res\\keywordlist_en.html");
        return key;
    };
    Current = std::make_unique<TCurrentInfo>(lookup, nullptr, appText);
    Browser = std::make_unique<TSearchBrowser>(*Current, lookup, appText, ProgramFolder);
    // Browser is the context of each connection, so the recording lambdas are disconnected when
    // the browser is destroyed.
    QObject::connect(Browser.get(), &TSearchBrowser::OnShowPage, Browser.get(),
                     [this](TSearchBrowser::EView view, const QString &html) { Pages.append({view, html}); });
    QObject::connect(Browser.get(), &TSearchBrowser::OnPageError, Browser.get(),
                     [this](TSearchBrowser::EView, const QString &text) { PageErrors.append(text); });
    QObject::connect(Browser.get(), &TSearchBrowser::OnFetchFailed, Browser.get(),
                     [this](TSearchBrowser::EView view, const QString &url, int status) {
                         Failures.append({view, url, status});
                     });
}

bool TBrowseHarness::WaitForOutcome(int iTimeoutMs)
{
    return WaitFor([this] { return !Pages.isEmpty() || !PageErrors.isEmpty() || !Failures.isEmpty(); },
                   iTimeoutMs);
}

std::string TBrowseHarness::Outcome() const
{
    QString text = QStringLiteral("pages %1").arg(Pages.size());
    for (const QString &error : PageErrors)
        text += QStringLiteral("; page error: ") + error;
    // One page and a 404 give "pages 1; failed: <url> (404)".
    for (const TFailure &failure : Failures)
        text += QStringLiteral("; failed: %1 (%2)").arg(failure.Url).arg(failure.Status);
    return text.toStdString();
}

void TBrowseHarness::Clear()
{
    Pages.clear();
    PageErrors.clear();
    Failures.clear();
}

QString ExpectedPopularity(qint64 iViews)
{
    // 1000 views give log2 ≈ 9.97; times 3 that is 29.9, floored to 29. One or zero views give 0,
    // raised to 10. 2^34 views give 102, lowered to 100.
    const double value = iViews > 0 ? std::floor(3.0 * std::log2(double(iViews))) : 0.0;
    return QString::number(int(std::clamp(value, 10.0, 100.0)));
}

int Seconds(const QString &strDuration)
{
    int seconds = 0;
    // Each field multiplies the total so far by 60: "1:02:03" gives (1*60+2)*60+3 = 3723 and
    // "3:45" gives 225. A field that is not a number counts as 0, and an empty text gives 0.
    for (const QString &field : strDuration.split(u':'))
        seconds = seconds * 60 + field.toInt();
    return seconds;
}

QString AttributeText(QString strValue)
{
    strValue.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    strValue.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    strValue.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    strValue.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // &amp; is replaced last so that a reference written out as text stays one: "&amp;lt;" becomes
    // "&lt;", not "<".
    strValue.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return strValue;
}

} // namespace velmaro::test
