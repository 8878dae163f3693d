/*
 * Tests the layer between the multi-downloader and the window: row texts from task states and
 * progress, how a finished fetch becomes a converted, tagged MP3, and how the rows and the stored
 * task state follow it. The fixture queues tasks that never start and fills in the comment fields
 * the intake would write. It then drives TDownloadEvents by calling its downloader callbacks
 * directly. A fake view records each row's codes, and a fake prompt records message keys and
 * answers OK. Conversion finishes later, so each test waits until PendingCount drops to zero
 * before checking the song, its tags and its row. The cover cases add a local picture server and a
 * misbehaving server for the whole suite, and check that each picture outcome still gives a
 * finished, tagged song, with one APIC frame or none.
 */
#include "core/download/DownloadEvents.h"
#include "core/download/DownloadList.h"
#include "core/media/ID3v2.h"
#include "core/media/LoudnessSetting.h"
#include "core/download/MultiDownloader.h"

#include "core/common/UserPrompt.h"

#include "EventWait.h"
#include "HttpTestServers.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "TagTestFiles.h"
#include "TestEnv.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

TEST(DownloadRowTexts, SongLength)
{
    // Minutes and seconds are each padded to two digits, and minutes never roll over into hours:
    // 6000 s gives 100:00, and 0 gives 00:00.
    const std::pair<int, const char *> cases[] = {{245, "04:05"}, {3600, "60:00"}, {59, "00:59"},
                                                  {185, "03:05"}, {6000, "100:00"}, {0, "00:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(FormatSongLength(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(DownloadRowTexts, ProgressInSixtyFourBits)
{
    // The first argument is the total: 50 MiB of 100 MiB is 50%. The percent is truncated, so 1 of
    // 3 gives 33%. A zero total gives an empty text instead of a division.
    EXPECT_EQ(ProgressText(100u << 20, 50u << 20), QStringLiteral("50%"));
    // 4000000000 / 4294967295 is about 0.931, so the result is 93%; multiplying 4000000000 by 100
    // does not fit in 32 bits.
    EXPECT_EQ(ProgressText(4294967295u, 4000000000u), QStringLiteral("93%"));   // 32 bits would overflow
    EXPECT_EQ(ProgressText(3, 1), QStringLiteral("33%"));
    EXPECT_EQ(ProgressText(0, 10), QString());
}

TEST(DownloadRowTexts, StatusOfEachStateAndItsKey)
{
    // Only five states map to a status with a translation key; KNone, KRedirecting and KAbort all
    // map to None, whose key is empty.
    const struct {
        EDownloadState state;
        ETaskStatus status;
        const char *key;
    } cases[] = {{KReady, ETaskStatus::Ready, "Status.Ready"},
                 {KBeforeConnecting, ETaskStatus::Connecting, "Status.Connecting"},
                 {KDownloading, ETaskStatus::Downloading, "Status.Downloading"},
                 {KFinished, ETaskStatus::Finished, "Status.Finished"},
                 {KFailed, ETaskStatus::Failed, "Status.Failed"},
                 {KNone, ETaskStatus::None, ""},
                 {KRedirecting, ETaskStatus::None, ""},
                 {KAbort, ETaskStatus::None, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(TaskStatusOf(c.state), c.status);
        EXPECT_EQ(TaskStatusKey(c.status), QString::fromLatin1(c.key));
    }
}

// Rows as a window would keep them: codes, no texts.
class TRows : public IDownloadRows {
public:
    // One recorded row holds a status with its seconds, the last percent, and a reason code with
    // its argument; -1 marks a number not set.
    struct TRow {
        ETaskStatus Status = ETaskStatus::None;
        int Seconds = -1, Percent = -1;
        ETaskReason Reason = ETaskReason::None;
        QString ReasonArg;
    };
    explicit TRows(int iCount) : Rows(iCount) {}
    int RowCount() const override { return int(Rows.size()); }
    // A new state resets percent and reason, so a row carries only what was set since its last
    // state change.
    void SetRowState(int i, ETaskStatus s, int seconds) override { Rows[i] = {s, seconds, -1, ETaskReason::None, {}}; }
    void SetRowPercent(int i, int p) override { Rows[i].Percent = p; }
    void SetRowReason(int i, ETaskReason r, const QString &a) override
    {
        Rows[i].Reason = r;
        Rows[i].ReasonArg = a;
    }
    // Counts status-line refreshes, so a test can see one happened even when no row changed.
    void UpdateStatus() override { ++Updates; }
    QList<TRow> Rows;
    int Updates = 0;
};

class TNoPrompt : public IUserPrompt {
public:
    // Keeps every message key instead of showing the message, and always answers OK, so no test
    // blocks on a prompt.
    PromptAnswer ShowMessage(const QString &k, const QString &, PromptButtons, PromptKind, int) override
    {
        Keys << k;
        return PromptAnswer::Ok;
    }
    QStringList Keys;
};

// Stands in for translation: the finished and failed keys get English words, and every other key
// comes back unchanged.
QString English(const QString &strKey)
{
    return strKey == QLatin1String("Status.Finished") ? QStringLiteral("Finished")
           : strKey == QLatin1String("Status.Failed") ? QStringLiteral("Failed")
                                                      : strKey;
}

// A manager holding queued tasks (never started) with the comments the intake writes; the
// fetched media are files made here.
class DownloadEventsTest : public ::testing::Test {
protected:
    // Queued tasks are never started: their "fetches" are played by the test.
    void SetUp() override { m_manager.SetMaxTasks(0); }

    // The task's address points at port 9 on loopback and is never fetched, because tasks never
    // start. After Append, the last list item is this task, and its comment gets the fields the
    // intake writes.
    void AddTask(const QString &strId, const QString &strSavePath, int iLong, const QString &strTitle = QStringLiteral("Title"))
    {
        ASSERT_TRUE(m_manager.Append(QStringLiteral("http://127.0.0.1:9/none?v=") + strId,
                                     m_dir.filePath(strId + QStringLiteral(".mtd")), false, KDirect, QString()));
        TDownloadList &list = m_manager.DownloadList();
        TNameValueList &comment = list.Items(list.ItemCount() - 1)->Comment;
        comment.SetValue(QStringLiteral("Title"), strTitle);
        comment.SetValue(QStringLiteral("Artist"), QStringLiteral("Artist & Co"));
        comment.SetValue(QStringLiteral("Album"), QString::fromUtf8("\xe3\x82\xa2\xe3\x83\xab\xe3\x83\x90\xe3\x83\xa0"));
        // Long is the length in seconds that the row shows. As the first test checks, it is also
        // where the converter cuts the song.
        comment.SetValue(QStringLiteral("Long"), QString::number(iLong));
        comment.SetValue(QStringLiteral("Bitrate"), QStringLiteral("192"));
        comment.SetValue(QStringLiteral("ConvertType"), QStringLiteral(".mp3"));
        comment.SetValue(QStringLiteral("SavePath"), strSavePath);
    }

    QTemporaryDir m_dir;
    TNoPrompt m_prompt;
    TMultiDownloader m_manager;
    // Settings are read through the lambda below, so a value inserted before a song is queued
    // changes how that song is made.
    QHash<QString, QString> m_settings;   // read by the converter as each song is queued
    TMp3Converter m_converter{BinDir(), &m_prompt, English,
                              [this](const QString &strName) { return m_settings.value(strName); }};
    // Only two rows exist, so any task index above 1 is a row the view does not have.
    TRows m_rows{2};
    // Declared last, so it is constructed after the manager, converter and rows it refers to, and
    // destroyed before them.
    TDownloadEvents m_events{m_manager, m_converter, &m_rows, English};
};

TEST_F(DownloadEventsTest, FetchedFileBecomesTaggedSongAndRowsFollowTheTask)
{
    const QString media = m_dir.filePath(QStringLiteral("fetched.mtd"));
    ASSERT_TRUE(MakeMedia(media, QStringLiteral("mp4"), 4.0));
    const QString song = m_dir.filePath(QStringLiteral("Music/Song.mp3"));
    AddTask(QStringLiteral("a"), m_dir.filePath(QStringLiteral("Music/Other.mp3")), 245);
    AddTask(QStringLiteral("b"), song, 3, QString::fromUtf8("\"Caf\xc3\xa9\" \xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"));

    // A finished task with no conversion pending shows Finished, with its Long of 245 as seconds.
    m_events.mdDownloaderStateChanged(0, KFinished);
    EXPECT_EQ(m_rows.Rows[0].Status, ETaskStatus::Finished);
    EXPECT_EQ(m_rows.Rows[0].Seconds, 245);
    // 100 of 200 bytes gives 50%. The next call has a zero total, and the row keeps the last
    // percent.
    m_events.mdDownloaderProgress(1, 200, 100);
    EXPECT_EQ(m_rows.Rows[1].Percent, 50);
    m_events.mdDownloaderProgress(1, 0, 100);
    EXPECT_EQ(m_rows.Rows[1].Percent, 50);
    // Rows the view does not have are left alone; the status line is still updated.
    const int updates = m_rows.Updates;
    // Index 5 is past both rows, so neither call touches a row; together the two calls add exactly
    // one status-line update.
    m_events.mdDownloaderStateChanged(5, KFinished);
    m_events.mdDownloaderProgress(5, 10, 5);
    EXPECT_EQ(m_rows.Updates, updates + 1);

    QString ready;
    bool tagged = false;
    QObject::connect(&m_events, &TDownloadEvents::OnSongReady, [&](const QString &f, bool t) {
        ready = f;
        tagged = t;
    });
    // Handing over the fetched file starts a conversion, which PendingCount counts until it ends.
    m_events.mdDownloaderFinishedEvent(1, media, QString(), quint32(QFileInfo(media).size()));
    EXPECT_EQ(m_events.PendingCount(), 1);
    // The fetch is done but the song is still being made: the row says so, not "Finished".
    m_events.mdDownloaderStateChanged(1, KFinished);
    EXPECT_EQ(m_rows.Rows[1].Status, ETaskStatus::Converting);
    // The manager never ran this task, so its stored state is set here as a finished fetch would
    // leave it.
    m_manager.DownloadList().Items(1)->SetDownloadState(KFinished);
    // WaitFor checks the condition for up to 120000 ms; the test stops if the conversion never
    // ends.
    ASSERT_TRUE(WaitFor([&] { return m_events.PendingCount() == 0; }, 120000));
    EXPECT_EQ(ready, song);
    EXPECT_TRUE(tagged);
    EXPECT_EQ(m_rows.Rows[1].Status, ETaskStatus::Finished);

    // Long is 3 s: the song is cut there; title, artist and album are in both tags.
    const TProbe probe = Probe(song);
    EXPECT_EQ(probe.Codec, QStringLiteral("mp3"));
    // 192000 bit/s is the task's Bitrate of 192 kbit/s.
    EXPECT_EQ(probe.BitRate, 192000);
    EXPECT_NEAR(probe.Duration, 3.0, 0.1);
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    // The title is compared with the comment's own value, so the quotes and non-Latin letters must
    // reach the v2 tag unchanged.
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), m_manager.DownloadList().Items(1)->Comment.Value(QStringLiteral("Title")));
    EXPECT_EQ(v2.value(QStringLiteral("artist")).toString(), QStringLiteral("Artist & Co"));
    EXPECT_EQ(v2.value(QStringLiteral("album")).toString(), QString::fromUtf8("\xe3\x82\xa2\xe3\x83\xab\xe3\x83\x90\xe3\x83\xa0"));
    EXPECT_TRUE(QFileInfo::exists(media));   // the fetched file stays until the temporary folder is cleared
}

// A file that came by the song's name after the task was queued (the user's, or one a page
// made the name of) is not replaced by the song: the song takes a "(n)" name, and the task
// remembers where it is.
TEST_F(DownloadEventsTest, SongNeverReplacesAFileThatCameByItsName)
{
    const QString media = m_dir.filePath(QStringLiteral("fetched.mtd"));
    ASSERT_TRUE(MakeMedia(media, QStringLiteral("mp4"), 2.0));
    const QString song = m_dir.filePath(QStringLiteral("Song.mp3"));
    // This name is already claimed by the second task, so the next name free of both files and
    // tasks is "(2)Song.mp3".
    const QString queuedToo = m_dir.filePath(QStringLiteral("(1)Song.mp3"));
    AddTask(QStringLiteral("a"), song, 0);
    AddTask(QStringLiteral("b"), queuedToo, 0);   // the next free name is another task's
    // The other file appears after both tasks are queued, under the first task's name.
    ASSERT_TRUE(WriteBytes(song, "the user's own file"));
    QString ready;
    QObject::connect(&m_events, &TDownloadEvents::OnSongReady, [&](const QString &f, bool) { ready = f; });
    m_events.mdDownloaderFinishedEvent(0, media, QString(), quint32(QFileInfo(media).size()));
    m_manager.DownloadList().Items(0)->SetDownloadState(KFinished);
    ASSERT_TRUE(WaitFor([&] { return m_events.PendingCount() == 0; }, 120000));
    const QString made = m_dir.filePath(QStringLiteral("(2)Song.mp3"));
    EXPECT_EQ(ready, made);
    // The task's SavePath is rewritten to where the song actually went.
    EXPECT_EQ(m_manager.DownloadList().Items(0)->Comment.Value(QStringLiteral("SavePath")), made);
    EXPECT_EQ(ReadBytes(song), QByteArray("the user's own file"));
    EXPECT_EQ(Probe(made).Codec, QStringLiteral("mp3"));
    // The other task's name stays unused, because only that task would make it.
    EXPECT_FALSE(QFileInfo::exists(queuedToo));
    EXPECT_EQ(m_rows.Rows[0].Status, ETaskStatus::Finished);
}

TEST_F(DownloadEventsTest, FailedConversionMarksTheRowAndMakesNoSong)
{
    const QString media = m_dir.filePath(QStringLiteral("fetched.mtd"));
    // HTML in place of media is what makes the converter fail here.
    ASSERT_TRUE(WriteBytes(media, "<html>an error page, not a song</html>"));
    const QString song = m_dir.filePath(QStringLiteral("Song.mp3"));
    AddTask(QStringLiteral("a"), song, 60);
    QString failed, reason;
    QObject::connect(&m_events, &TDownloadEvents::OnSongFailed, [&](const QString &f, const QString &r) {
        failed = f;
        reason = r;
    });
    // A nonzero size, so a conversion is attempted and can fail.
    m_events.mdDownloaderFinishedEvent(0, media, QString(), 40);
    ASSERT_TRUE(WaitFor([&] { return m_events.PendingCount() == 0; }, 60000));
    EXPECT_EQ(failed, song);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(m_rows.Rows[0].Status, ETaskStatus::Failed);
    // The failed row still shows the task's Long as its seconds.
    EXPECT_EQ(m_rows.Rows[0].Seconds, 60);
    EXPECT_EQ(m_rows.Rows[0].Reason, ETaskReason::ConvertFailed);
    EXPECT_FALSE(m_rows.Rows[0].ReasonArg.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(song));
    // Stored as failed: the list file must not call it finished after a restart.
    EXPECT_EQ(m_manager.DownloadList().Items(0)->DownloadState(), KFailed);
}

TEST_F(DownloadEventsTest, FinishedTasksWithoutTheirSongBecomeFailed)
{
    const QString kept = m_dir.filePath(QStringLiteral("Kept.mp3"));
    ASSERT_TRUE(WriteBytes(kept, "ID3"));
    AddTask(QStringLiteral("a"), kept, 1);
    AddTask(QStringLiteral("b"), m_dir.filePath(QStringLiteral("Gone.mp3")), 1);
    AddTask(QStringLiteral("c"), m_dir.filePath(QStringLiteral("Queued.mp3")), 1);
    TDownloadList &list = m_manager.DownloadList();
    // Only items 0 and 1 are marked finished; item 2 stays Ready and is not checked for a file.
    list.Items(0)->SetDownloadState(KFinished);
    list.Items(1)->SetDownloadState(KFinished);
    // Only the finished task whose file is missing is counted and changed; its row shows Failed as
    // well.
    EXPECT_EQ(MarkMissingSongsFailed(list), 1);
    EXPECT_EQ(list.Items(0)->DownloadState(), KFinished);
    EXPECT_EQ(list.Items(1)->DownloadState(), KFailed);
    EXPECT_EQ(list.Items(2)->DownloadState(), KReady);
    EXPECT_EQ(m_rows.Rows[1].Status, ETaskStatus::Failed);
}

TEST(DownloadRedirect, AnswerPrefersRedirectURL)
{
    const struct {
        const char *answer, *url;
    } cases[] = {{"DownloadURL=http://a/d\r\nRedirectURL=http://a/r", "http://a/r"},
                 {"DownloadURL=http://a/d\nRedirectURL=", "http://a/d"},
                 {"", ""}};
    for (const auto &c : cases) {
        QString url = QStringLiteral("old");
        TRedirOptions options;
        // Answer lines are split on CRLF or LF. A non-empty RedirectURL wins, an empty one falls
        // back to DownloadURL, and an empty answer leaves the url empty. The redirect options are
        // set the same way in all three cases.
        RedirectAnswer(QString::fromLatin1(c.answer), url, options);
        EXPECT_EQ(url, QString::fromLatin1(c.url)) << c.answer;
        EXPECT_TRUE(options.YesINeedRedirect);
        EXPECT_EQ(options.RedirectTheme, KYouTube);
    }
}

TEST_F(DownloadEventsTest, EmptyResultConvertsNothingAndAVanishedTaskStillGetsItsTags)
{
    const QString media = m_dir.filePath(QStringLiteral("fetched.mtd"));
    ASSERT_TRUE(MakeMedia(media, QStringLiteral("m4a"), 2.0));
    const QString song = m_dir.filePath(QStringLiteral("Song.mp3"));
    AddTask(QStringLiteral("a"), song, 0);
    // A handed-over size of zero queues no conversion.
    m_events.mdDownloaderFinishedEvent(0, media, QString(), 0);
    EXPECT_EQ(m_events.PendingCount(), 0);

    // The task is removed while its song is converted: the song is still made with the tags
    // it was queued with, never left bare.
    bool tagged = false;
    QObject::connect(&m_events, &TDownloadEvents::OnSongReady, [&](const QString &, bool t) { tagged = t; });
    m_events.mdDownloaderFinishedEvent(0, media, QString(), 100);
    // The task is removed right after the hand-over, while its conversion is still pending, so
    // index 0 no longer exists in the list when it ends.
    m_manager.DownloadList().RemoveByIndex(0);
    ASSERT_TRUE(WaitFor([&] { return m_events.PendingCount() == 0; }, 60000));
    EXPECT_TRUE(tagged);
    TID3v2 v2;
    ASSERT_TRUE(v2.ReadFromFile(song));
    EXPECT_TRUE(v2.Exists());
    EXPECT_EQ(MutagenTags(song).value(QStringLiteral("v2")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Title"));
    // The removal shows no message to the user.
    EXPECT_TRUE(m_prompt.Keys.isEmpty());
}

// Normalising that the song's peaks hold below the target: the song is finished, and its row
// says why it stays quieter.
TEST_F(DownloadEventsTest, SongThatPeaksKeepQuietSaysSoInItsRow)
{
    // Normalising is switched on before the song is queued, because the converter reads settings
    // then.
    m_settings.insert(KNormaliseSetting, QStringLiteral("1"));
    const QString media = m_dir.filePath(QStringLiteral("fetched.mtd"));
    // A quiet 300 Hz tone with a 0.95 spike every 2 seconds: the spikes keep the peak high while
    // the loudness stays low, so normalising cannot lift it to the target.
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("aevalsrc=exprs='0.02*sin(2*PI*300*t)+if(lt(mod(t,2),0.001),0.95,0)':s=44100:d=6"),
                         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod"), media}));
    const QString song = m_dir.filePath(QStringLiteral("Song.mp3"));
    AddTask(QStringLiteral("a"), song, 0);
    // A second events object on the same manager, converter and rows; this test waits on its own
    // PendingCount.
    TDownloadEvents events(m_manager, m_converter, &m_rows, English);
    bool tagged = false;
    QObject::connect(&events, &TDownloadEvents::OnSongReady, [&](const QString &, bool t) { tagged = t; });
    m_manager.DownloadList().Items(0)->SetDownloadState(KFinished);
    events.mdDownloaderFinishedEvent(0, media, QString(), quint32(QFileInfo(media).size()));
    ASSERT_TRUE(WaitFor([&] { return events.PendingCount() == 0; }, 120000));
    EXPECT_TRUE(tagged);
    EXPECT_EQ(m_rows.Rows[0].Status, ETaskStatus::Finished);
    EXPECT_EQ(m_rows.Rows[0].Reason, ETaskReason::GainLimited);
    // The reason argument is a number with exactly one decimal digit, such as 12.3.
    const QRegularExpression lu(QStringLiteral(R"(^[0-9]+\.[0-9]$)"));
    EXPECT_TRUE(lu.match(m_rows.Rows[0].ReasonArg).hasMatch()) << m_rows.Rows[0].ReasonArg.toStdString();
}

TEST_F(DownloadEventsTest, SavePathLookupIsExactAndTakesTheFirst)
{
    // The lookup is case-sensitive and returns the first match: the third task shares the first
    // one's path but is never returned.
    AddTask(QStringLiteral("a"), QStringLiteral("/m/Song.mp3"), 1);
    AddTask(QStringLiteral("b"), QStringLiteral("/m/song.mp3"), 1);
    AddTask(QStringLiteral("c"), QStringLiteral("/m/Song.mp3"), 1);
    const TDownloadList &list = m_manager.DownloadList();
    EXPECT_EQ(GetIdxBySavePath(list, QStringLiteral("/m/Song.mp3")), 0);
    EXPECT_EQ(GetIdxBySavePath(list, QStringLiteral("/m/song.mp3")), 1);
    EXPECT_EQ(GetIdxBySavePath(list, QStringLiteral("/m/SONG.mp3")), -1);
}


// --- the cover after the tags -------------------------------------------------------------

struct TCoverCase {
    const char *Name;
    const char *Path;        // on the picture server (p:) or the misbehaving one (m:), else as it is
    const char *Shape;       // Settings.Cover
    ETaskReason Reason;      // what the finished row says
    const char *ReasonArg;   // a part of its argument
    bool Cover;              // the song carries one
};

// Songs whose picture is a letterboxed JPEG, a 404, a stall, no picture, too large a file, or
// an address that is not http: each is finished and tagged, with a square cover or without one.
class SongCover : public DownloadEventsTest, public ::testing::WithParamInterface<TCoverCase> {
protected:
    // Runs once for all cover cases. It makes the letterboxed picture, then starts both servers,
    // with loopback bypassing any proxy so requests reach them.
    static void SetUpTestSuite()
    {
        BypassProxyForLoopback();
        s_pictures = std::make_unique<QTemporaryDir>();
        // Square art between black bars, as a video site shows a song's cover.
        RunTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=270x270:d=1"),
                 QStringLiteral("-vf"), QStringLiteral("noise=alls=30:allf=u,pad=480:270:105:0:color=black,format=yuvj420p"),
                 QStringLiteral("-frames:v"), QStringLiteral("1"), s_pictures->filePath(QStringLiteral("letterbox.jpg"))});
        // The file server serves the folder that holds letterbox.jpg under its base URL.
        s_files = std::make_unique<TPythonFileServer>();
        s_files->Start(s_pictures->path());
        s_misbehaving = std::make_unique<TMisbehavingServer>();
        s_misbehaving->Start();
    }
    static void TearDownTestSuite()
    {
        // The servers are stopped before the folder they serve is deleted.
        s_files.reset();
        s_misbehaving.reset();
        s_pictures.reset();
    }

    // Static, so the picture and servers last across every parameter case.
    static std::unique_ptr<QTemporaryDir> s_pictures;
    static std::unique_ptr<TPythonFileServer> s_files;
    static std::unique_ptr<TMisbehavingServer> s_misbehaving;
};
std::unique_ptr<QTemporaryDir> SongCover::s_pictures;
std::unique_ptr<TPythonFileServer> SongCover::s_files;
std::unique_ptr<TMisbehavingServer> SongCover::s_misbehaving;

TEST_P(SongCover, SongIsFinishedAndTaggedWhateverThePicture)
{
    const TCoverCase &c = GetParam();
    ASSERT_TRUE(s_files->IsRunning() && s_misbehaving->IsRunning());
    ASSERT_TRUE(QFileInfo::exists(s_pictures->filePath(QStringLiteral("letterbox.jpg"))));
    QString url = QString::fromUtf8(c.Path);
    // A "p:" or "m:" prefix is replaced by the base URL of the matching server; any other path,
    // such as a file address, is used as given.
    if (url.startsWith(QLatin1String("p:")))
        url = s_files->BaseUrl() + url.mid(2);
    else if (url.startsWith(QLatin1String("m:")))
        url = s_misbehaving->BaseUrl() + url.mid(2);
    m_settings.insert(QStringLiteral("Settings.Cover"), QString::fromUtf8(c.Shape));
    // The cover timeout is set low, so the stall case gives up as unreachable well within the
    // test's wait.
    m_settings.insert(QStringLiteral("Settings.CoverTimeout"), QStringLiteral("1"));
    // The events object gets its settings reader only after the values are inserted.
    m_events.SetSettings([this](const QString &strName) { return m_settings.value(strName); });

    const QString media = m_dir.filePath(QStringLiteral("fetched.mtd"));
    ASSERT_TRUE(MakeMedia(media, QStringLiteral("mp4"), 1.0));
    const QString song = m_dir.filePath(QStringLiteral("Song.mp3"));
    AddTask(QStringLiteral("a"), song, 0);
    // Thumb holds the picture address the cover is fetched from.
    m_manager.DownloadList().Items(0)->Comment.SetValue(QStringLiteral("Thumb"), url);
    bool tagged = false;
    QObject::connect(&m_events, &TDownloadEvents::OnSongReady, [&](const QString &, bool t) { tagged = t; });
    m_manager.DownloadList().Items(0)->SetDownloadState(KFinished);
    m_events.mdDownloaderFinishedEvent(0, media, QString(), quint32(QFileInfo(media).size()));
    ASSERT_TRUE(WaitFor([&] { return m_events.PendingCount() == 0; }, 60000));

    EXPECT_TRUE(tagged);
    EXPECT_EQ(m_rows.Rows[0].Status, ETaskStatus::Finished);
    EXPECT_EQ(m_rows.Rows[0].Reason, c.Reason);
    // An empty expected fragment is contained in any argument, so those cases check only the
    // reason code.
    EXPECT_TRUE(m_rows.Rows[0].ReasonArg.contains(QString::fromUtf8(c.ReasonArg))) << m_rows.Rows[0].ReasonArg.toStdString();
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), QStringLiteral("Title"));
    const QJsonArray apic = v2.value(QStringLiteral("apic")).toArray();
    // One APIC frame when a cover is expected, none otherwise; the song is finished and tagged
    // either way.
    ASSERT_EQ(apic.size(), c.Cover ? 1 : 0);
    if (c.Cover) {
        const QJsonObject cover = apic.at(0).toObject();
        EXPECT_EQ(cover.value(QStringLiteral("type")).toInt(), 3);
        EXPECT_EQ(cover.value(QStringLiteral("mime")).toString(), QStringLiteral("image/jpeg"));
        EXPECT_TRUE(cover.value(QStringLiteral("baseline")).toBool());
        // The art between the bars: 270 pixels square, give or take the bars' edges.
        EXPECT_EQ(cover.value(QStringLiteral("width")).toInt(), cover.value(QStringLiteral("height")).toInt());
        // The picture is 480x270 with 105 pixel bars on the left and right, which leaves 270
        // square pixels of art.
        EXPECT_NEAR(cover.value(QStringLiteral("width")).toInt(), 270, 4);
    }
    EXPECT_EQ(Probe(song).Codec, QStringLiteral("mp3"));
}

// In these cases, shape "0" gives a square cover and "2" gives none. A 404 is unreachable and its
// argument names the status. A stall and a file address are also unreachable. 5000 bytes that are
// no picture, and a response announcing 20000000 bytes, are unreadable.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SongCover,
    ::testing::Values(TCoverCase{"letterboxed", "p:/letterbox.jpg", "0", ETaskReason::None, "", true},
                      TCoverCase{"shape_none", "p:/letterbox.jpg", "2", ETaskReason::None, "", false},
                      TCoverCase{"not_found", "m:/status?code=404&body=gone", "0", ETaskReason::CoverUnreachable, "HTTP 404", false},
                      TCoverCase{"stall", "m:/stall?size=10&length=100000&seconds=4", "0", ETaskReason::CoverUnreachable, "", false},
                      TCoverCase{"not_a_picture", "m:/bytes?size=5000", "0", ETaskReason::CoverUnreadable, "", false},
                      TCoverCase{"too_large", "m:/bytes?size=100&length=20000000", "0", ETaskReason::CoverUnreadable, "", false},
                      TCoverCase{"not_http", "file:///etc/hostname", "0", ETaskReason::CoverUnreachable, "", false}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
