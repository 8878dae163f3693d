// velmaro-cli search, categories and category, run as a user runs them, against the real
// velmaro-site.
#include "QtPrinters.h"

#include "BrowseFixture.h"
#include "CliRunner.h"
#include "FileFixtures.h"
#include "HttpTestServers.h"
#include "SiteSuite.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmaro::test;

namespace {

// Suite that runs velmaro-cli as a separate process and compares what it prints against the test
// site's own catalogue. Each test builds the program folder it needs, so the settings of one test
// never reach another.
class CliSearch : public SiteSuite {
protected:
    // Runs once, before any test of the suite. The proxy bypass is set up before the site is
    // started.
    static void SetUpTestSuite()
    {
        BypassProxyForLoopback();
        StartSite();
    }

    // A program folder of the installation's data (the shipped templates where there are
    // any), pointed at the test site, with extra settings on top.
    static QString ProgramFolder(const QMap<QString, QString> &extra = {})
    {
        // Each call makes a new temporary folder. That is why every table case further down can
        // carry its own extra settings without touching the others.
        const QString folder = MakeTempFolder(QStringLiteral("cli-program"));
        // const.dat comes from the installation first. WriteOemConstDat below then rewrites it in
        // this folder, pointed at the test site and with the extra settings applied.
        WriteBytes(folder + QStringLiteral("/const.dat"), ReadBytes(BinDir() + QStringLiteral("/const.dat")));
        // Copies every file under res, subfolders included, keeping each file's path relative to
        // res.
        QDirIterator it(BinDir() + QStringLiteral("/res"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            WriteBytes(folder + QStringLiteral("/res/") + QDir(BinDir() + QStringLiteral("/res")).relativeFilePath(file),
                       ReadBytes(file));
        }
        // Fallback templates, written only where the installation has no file of that name, so
        // shipped templates are the ones tested when they exist.
        const struct {
            const char *Name;
            const char *Text;
        } templates[] = {{"result_en.html", KResultTemplate},
                         {"categories_en.html", KCategoryTemplate},
                         {"keywordlist_en.html", KKeywordTemplate}};
        for (const auto &t : templates) {
            const QString path = folder + QStringLiteral("/res/") + QString::fromLatin1(t.Name);
            if (!QFile::exists(path))
                WriteBytes(path, t.Text);
        }
        QString error;
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value. A failed write is reported, but the folder is still returned.
        EXPECT_TRUE(FSite->WriteOemConstDat(folder, extra, &error)) << error.toStdString();
        return folder;
    }

    // The program finds its folder through VELMARO_PROGRAM_DIR, set in the environment of the
    // child process.
    static CliResult Cli(const QStringList &args, const QString &programFolder)
    {
        return RunProgram(QStringLiteral("velmaro-cli"), args,
                          EnvWith({QStringLiteral("VELMARO_PROGRAM_DIR=") + programFolder}));
    }

    // One printed result line, tab-separated: index, id, title, duration as text, the same
    // duration in seconds, and popularity worked out from the view count.
    static QString EntryLine(int n, const SiteSong &song)
    {
        return QStringList{QString::number(n), song.FId, song.VideoTitle(), song.FDuration,
                           QString::number(Seconds(song.FDuration)), ExpectedPopularity(song.FViews)}
            .join(u'\t');
    }
};

// The keyword is given as two arguments, yet the expected songs are those matching "Rock Roll".
// The arguments are therefore expected to be joined with one space. Only the first 20 matches are
// expected, numbered from 0.
TEST_F(CliSearch, PrintsTheEntriesAndWritesThePage)
{
    const QString program = ProgramFolder();
    const QString html = MakeTempFolder(QStringLiteral("cli-html")) + QStringLiteral("/page.html");
    const CliResult r = Cli({QStringLiteral("search"), QStringLiteral("Rock"), QStringLiteral("Roll"),
                             QStringLiteral("--html"), html},
                            program);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    QStringList expected;
    const QList<SiteSong> songs = SiteSongsMatching(QStringLiteral("Rock Roll"));
    ASSERT_FALSE(songs.isEmpty());
    for (int n = 0; n < songs.size() && n < 20; ++n)
        expected.append(EntryLine(n, songs.at(n)));
    EXPECT_EQ(r.OutText().split(u'\n', Qt::SkipEmptyParts), expected);
    const QString page = QString::fromUtf8(ReadBytes(html));
    // The written page must hold a Download link for the first entry. The first 300 characters are
    // shown when it does not.
    EXPECT_TRUE(page.contains(QStringLiteral("zoz:ACTION=Download&ID=") + songs.first().FId)) << page.left(300).toStdString();
}

// Page 2 shows matches 20 to 39, numbered again from 0 to 19. Page lines follow the entries.
TEST_F(CliSearch, SecondPageAndPageLines)
{
    const CliResult r = Cli({QStringLiteral("search"), QStringLiteral("e"), QStringLiteral("--page"), QStringLiteral("2")},
                            ProgramFolder());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    const QList<SiteSong> songs = SiteSongsMatching(QStringLiteral("e"));
    // More than 40 matches, so page 2 is full and the loop below never reads past the list.
    ASSERT_GT(songs.size(), 40);
    QStringList expected;
    for (int n = 0; n < 20; ++n)
        expected.append(EntryLine(n, songs.at(20 + n)));
    // Page count is the ceiling of matches over 20. With 45 matches, (45 + 19) / 20 = 3 pages. At
    // most 10 page lines are printed, and only page 2 carries the current marker.
    const int pages = int((songs.size() + 19) / 20);
    for (int p = 1; p <= qMin(10, pages); ++p)
        expected.append(QStringLiteral("page\t%1%2").arg(p).arg(p == 2 ? QStringLiteral("\tcurrent") : QString()));
    EXPECT_EQ(r.OutText().split(u'\n', Qt::SkipEmptyParts), expected);
}

TEST_F(CliSearch, CategoriesAndOneChartPage)
{
    const QString program = ProgramFolder();
    const CliResult list = Cli({QStringLiteral("categories")}, program);
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.exitCode, 0) << list.ErrText().toStdString();
    const QStringList lines = list.OutText().split(u'\n', Qt::SkipEmptyParts);
    // Categories are numbered from 0 and printed with their names as they are; the & stays as it
    // is, not escaped.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.value(2), QStringLiteral("2\tHip-Hop & Rap"));
    EXPECT_EQ(lines.value(3), QStringLiteral("3\tR&B & Soul"));
    EXPECT_EQ(lines.value(13), QStringLiteral("13\tMore & Other"));

    const CliResult chart = Cli({QStringLiteral("category"), QStringLiteral("3"), QStringLiteral("--page"),
                                 QStringLiteral("1")},
                                program);
    ASSERT_TRUE(chart.finished);
    EXPECT_EQ(chart.exitCode, 0) << chart.ErrText().toStdString();
    // The expected chart comes straight from the catalogue: songs of category 3, most viewed
    // first.
    QList<SiteSong> songs;
    for (const SiteSong &song : ReadSiteCatalog())
        if (song.FCategory == 3)
            songs.append(song);
    // stable_sort keeps catalogue order among songs with equal views, so ties come out the way the
    // program is expected to list them.
    std::stable_sort(songs.begin(), songs.end(), [](const SiteSong &a, const SiteSong &b) { return a.FViews > b.FViews; });
    QStringList expected;
    // At most 6 chart lines are expected. The artist follows the title after " - " only when it is
    // non-empty.
    for (int i = 0; i < songs.size() && i < 6; ++i)
        expected.append(QString::number(i) + u'\t' + songs.at(i).FTitle
                        + (songs.at(i).FArtist.isEmpty() ? QString() : QStringLiteral(" - ") + songs.at(i).FArtist));
    EXPECT_EQ(chart.OutText().split(u'\n', Qt::SkipEmptyParts), expected);
}

// Every failure ends with a non-zero exit and says what went wrong.
TEST_F(CliSearch, FailuresExitNonZero)
{
    // Argument mistakes are expected to exit 2, and failures while running to exit 1. Message is a
    // case-insensitive piece of the error output, not the whole of it.
    const struct {
        const char *Name;
        QStringList Args;
        QMap<QString, QString> Extra;
        int Exit;
        const char *Message;
    } cases[] = {
        {"NoSearchAddress", {QStringLiteral("search"), QStringLiteral("x")}, {{QStringLiteral("SearchKeyURL"), QString()}},
         1, "Please wait a minute for downloading searching info."},
        {"NoKeyword", {QStringLiteral("search")}, {}, 2, "Please enter the keyword."},
        {"BadPage", {QStringLiteral("search"), QStringLiteral("x"), QStringLiteral("--page"), QStringLiteral("two")}, {}, 2,
         "--page"},
        {"PageWithoutNumber", {QStringLiteral("search"), QStringLiteral("x"), QStringLiteral("--page")}, {}, 2, "--page"},
        {"HtmlWithoutFile", {QStringLiteral("search"), QStringLiteral("x"), QStringLiteral("--html")}, {}, 2, "--html"},
        {"Unreachable", {QStringLiteral("search"), QStringLiteral("x")},
         {{QStringLiteral("SearchKeyURL"), QStringLiteral("http://127.0.0.1:1/results?search_query=")}}, 1, "Cannot fetch"},
        {"HttpError", {QStringLiteral("search"), QStringLiteral("x")},
         {{QStringLiteral("SearchKeyURL"), FSite->Url(QStringLiteral("/fault/error/results?search_query="))}}, 1,
         "answered 500"},
        // A page larger than Settings.MaxPageSize is not taken in.
        {"PageOverTheCap", {QStringLiteral("search"), QStringLiteral("Rock")},
         {{QStringLiteral("SearchKeyURL"), FSite->Url(QStringLiteral("/fault/big/results?search_query="))},
          {QStringLiteral("Settings.MaxPageSize"), QStringLiteral("50000")}},
         1, "Cannot fetch"},
        {"BrokenPattern", {QStringLiteral("search"), QStringLiteral("Rock")}, {{QStringLiteral("Pattern.id"), QStringLiteral("([a-z")}},
         1, "Pattern.id"},
        {"NoSuchCategory", {QStringLiteral("category"), QStringLiteral("99")}, {}, 1, "no address"},
        {"BrokenChartPattern", {QStringLiteral("category"), QStringLiteral("1")},
         {{QStringLiteral("c_pattern_artist"), QStringLiteral("(?<")}}, 1, "c_pattern_artist"},
        {"ChartHttpError", {QStringLiteral("category"), QStringLiteral("1")},
         {{QStringLiteral("c_1_url"), FSite->Url(QStringLiteral("/fault/status-503/charts?c=1"))}}, 1, "answered 503"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh program folder carrying only its own extra settings.
        const CliResult r = Cli(c.Args, ProgramFolder(c.Extra));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.Exit);
        // The error output is printed in full when the expected message is missing from it.
        EXPECT_TRUE(r.ErrText().contains(QString::fromUtf8(c.Message), Qt::CaseInsensitive)) << r.ErrText().toStdString();
    }
}

} // namespace
