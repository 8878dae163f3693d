// velmaro-cli against a result page of a site we do not control: its titles hold markup, NUL,
// terminal sequences, direction overrides and folder steps. The songs are made from the
// stand-in site's media; the user's files in the music folder stay as they were, and what the
// command prints cannot drive the terminal.
#include "CliRunner.h"
#include "FileFixtures.h"
#include "HttpTestServers.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "SiteSuite.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

using namespace velmaro::test;
using namespace std::literals;

namespace {

QString Q(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// One entry as the site's result pages lay it out (the shape the shipped patterns cut).
QString ResultEntry(const QString &strId, const QString &strTitleHtml)
{
    return QStringLiteral("<div class=\"result-item\" data-context-item-id=\"%1\">\n"
                          "<a class=\"ux-thumb\" href=\"/watch?v=%1\"><img src=\"/thumb/%1.jpg\"></a>\n"
                          "<h3 class=\"video-title\"><a href=\"/watch?v=%1\" title=\"x\">")
               .arg(strId)
        + strTitleHtml
        + QStringLiteral("</a></h3>\n<span class=\"video-time\">0:08</span>\n"
                         "<span class=\"video-views\">1,234 views</span>\n</div><!-- /result-item -->\n");
}

struct THostileSong {
    const char *name;
    std::u16string_view titleHtml;  // as the hostile page holds it
    std::u16string_view userFile;   // a file of the user's in the music folder ("" none)
    std::u16string_view song;       // the song's file name
};

// Each title against the file its unsafe form would have reached.
const THostileSong KSongs[] = {
    {"Nul", u"notes.txt\0 whatever"sv, u"notes.txt", u"notes.txt whatever.mp3"},
    {"NulReference", u"notes.txt&#0;", u"notes.txt.mp3", u"notes.txt\ufffd.mp3"},
    {"Markup", u"Nice song <img src=x onerror=\"alert(1)\">", u"Nice song.mp3", u"(1)Nice song.mp3"},
    {"TerminalSequence", u"\x1b]0;pwned\x07\x1b[2JClear", u"", u"]0;pwned[2JClear.mp3"},
    {"RightToLeftOverride", u"evil\u202e3pm.txt", u"evil3pm.txt", u"evil3pm.txt.mp3"},
    {"FolderSteps", u"../../escaped", u"", u"....escaped.mp3"},
};

class CliHostileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        BypassProxyForLoopback();
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(Started(m_site));
        const QList<SiteSong> catalog = ReadSiteCatalog();
        ASSERT_GE(catalog.size(), qsizetype(std::size(KSongs)));

        // The hostile result page, served by Python's own server; the media come from the
        // stand-in site under the ids of its catalog.
        const QString pages = Dir(QStringLiteral("pages"));
        QString html = QStringLiteral("<html><body>\n");
        for (qsizetype i = 0; i < qsizetype(std::size(KSongs)); ++i)
            html += ResultEntry(catalog.at(i).FId, Q(KSongs[i].titleHtml));
        WriteBytes(pages + QStringLiteral("/results.html"), html.toUtf8() + "</body></html>\n");
        ASSERT_TRUE(m_pages.Start(pages));

        m_program = Dir(QStringLiteral("program"));
        ASSERT_TRUE(MakeSiteProgramFolder(
            m_site, m_program, {},
            {{QStringLiteral("SearchKeyURL"), m_pages.BaseUrl() + QStringLiteral("/results.html?search_query=")}}));

        m_music = Dir(QStringLiteral("music"));
        for (const THostileSong &song : KSongs)
            if (!song.userFile.empty())
                WriteBytes(QDir(m_music).filePath(Q(song.userFile)), UserBytes(Q(song.userFile)));
    }

    QString Dir(const QString &strName)
    {
        const QString path = m_root.filePath(strName);
        QDir().mkpath(path);
        return path;
    }

    static QByteArray UserBytes(const QString &strName) { return "the user's own " + strName.toUtf8(); }

    CliResult Cli(const QStringList &args)
    {
        return RunProgram(QStringLiteral("velmaro-cli"), args,
                          EnvWith({QStringLiteral("VELMARO_PROGRAM_DIR=") + m_program,
                                   QStringLiteral("VELMARO_USER_DATA_DIR=") + m_root.filePath(QStringLiteral("user"))}),
                          240000);
    }

    // Nothing a terminal would act on: no C0 control but tab and line feed, no C1 control,
    // no direction override.
    static void ExpectNoControls(const QByteArray &bytes)
    {
        const QString text = QString::fromUtf8(bytes);
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const bool control = (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7f && u <= 0x9f)
                || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
            ASSERT_FALSE(control) << "U+" << std::hex << int(u) << " in: " << text.toStdString();
        }
    }

    QTemporaryDir m_root;
    SiteProcess m_site;
    TPythonFileServer m_pages;
    QString m_program;
    QString m_music;
};

TEST_F(CliHostileNames, SearchDownloadMakesSafeNamesAndLeavesTheUsersFiles)
{
    QStringList numbers;
    for (qsizetype i = 0; i < qsizetype(std::size(KSongs)); ++i)
        numbers << QString::number(i);
    const CliResult result = Cli({QStringLiteral("search"), QStringLiteral("anything"), QStringLiteral("--download"),
                                  numbers.join(u','), QStringLiteral("--dir"), m_music, QStringLiteral("--bitrate"),
                                  QStringLiteral("64")});
    ASSERT_TRUE(result.finished) << result.ErrText().toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    ExpectNoControls(result.out);
    ExpectNoControls(result.err);

    const QStringList lines = result.OutText().split(u'\n', Qt::SkipEmptyParts);
    for (const THostileSong &song : KSongs) {
        SCOPED_TRACE(song.name);
        const QString path = QDir(m_music).filePath(Q(song.song));
        EXPECT_TRUE(lines.contains(path)) << result.OutText().toStdString();
        EXPECT_EQ(Probe(path).Codec, QStringLiteral("mp3"));
        if (!song.userFile.empty()) {
            EXPECT_EQ(ReadBytes(QDir(m_music).filePath(Q(song.userFile))), UserBytes(Q(song.userFile)));
        }
    }
    // The songs and the user's files, nothing else, and nothing beside the music folder.
    int userFiles = 0;
    for (const THostileSong &song : KSongs)
        userFiles += song.userFile.empty() ? 0 : 1;
    EXPECT_EQ(QDir(m_music).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(std::size(KSongs)) + userFiles)
        << QDir(m_music).entryList(QDir::Files | QDir::Hidden).join(u'|').toStdString();
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("music"), QStringLiteral("pages"), QStringLiteral("program"),
                           QStringLiteral("user")}));

    // The task list keeps the titles as text; printing it shows them as such.
    const CliResult tasks = Cli({QStringLiteral("tasks")});
    EXPECT_EQ(tasks.exitCode, 0);
    ExpectNoControls(tasks.out);
    EXPECT_EQ(tasks.OutText().count(u'\n'), qsizetype(std::size(KSongs)));
    for (const QString &line : tasks.OutText().split(u'\n', Qt::SkipEmptyParts))
        EXPECT_EQ(line.count(u'\t'), 3) << line.toStdString();
}

// A title the user gives may hold a terminal sequence too: the progress lines and the task
// list show it escaped.
TEST_F(CliHostileNames, ProgressLinesAndTaskListShowControlsEscaped)
{
    const QString id = ReadSiteCatalog().at(0).FId;
    const QString title = QStringLiteral("Red\x1b[31m\tTab\nLine");
    const CliResult result = Cli({QStringLiteral("download"), id, QStringLiteral("--title"), title,
                                  QStringLiteral("--dir"), m_music, QStringLiteral("--bitrate"), QStringLiteral("64")});
    ASSERT_TRUE(result.finished) << result.ErrText().toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    ExpectNoControls(result.err);
    EXPECT_TRUE(result.ErrText().contains(QStringLiteral("converting: Red\\x1b[31m\\tTab\\nLine\n")))
        << result.ErrText().toStdString();
    // The file name has none of them.
    const QString song = QDir(m_music).filePath(QStringLiteral("Red[31mTabLine.mp3"));
    EXPECT_EQ(result.OutText(), song + u'\n');

    // The list file keeps a line break of a title as a blank.
    const CliResult tasks = Cli({QStringLiteral("tasks")});
    EXPECT_EQ(tasks.OutText(), QStringLiteral("0\t5\tRed\\x1b[31m\\tTab Line\t") + song + u'\n');
}

} // namespace
