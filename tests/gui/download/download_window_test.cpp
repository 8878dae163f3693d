// The whole road in the real window: a typed keyword, a real click on a result's Download
// link, the dialog filled and confirmed, the row through Connecting, percentages, Converting
// and Finished, and an MP3 that ffprobe and mutagen read with the dialog's tags.
#include "MainWindowFixture.h"
#include "EventWait.h"
#include "MediaTools.h"
#include "RowStatuses.h"
#include "Screenshots.h"
#include "TestEnv.h"

#include "core/download/DownloadEvents.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/MultiDownloader.h"
#include "gui/download/PrepareDownloadDialog.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

// A new user's first start: a data folder that nothing has written to, so every setting
// (the number of tasks that run at once among them) is what an installation brings.
class DownloadFromWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        static int run = 0;
        FUserData = IsolatedRoot() + QStringLiteral("/first-run%1").arg(++run);
        ASSERT_FALSE(QFileInfo::exists(FUserData));
        qputenv("VELMARO_USER_DATA_DIR", (FUserData + QStringLiteral("/user")).toLocal8Bit());
        qputenv("VELMARO_COMMON_DATA_DIR", (FUserData + QStringLiteral("/common")).toLocal8Bit());
        FreeCLSettings();
        MainWindowTest::SetUp();
    }
    QString FUserData;
};

TEST_F(DownloadFromWindow, TypedKeywordBecomesATaggedSong)
{
    TDownloadRelay *downloads = Window->Downloads();
    ASSERT_NE(downloads, nullptr);
    ASSERT_TRUE(Engine->Settings().UserDataPath().startsWith(FUserData)) << Engine->Settings().UserDataPath().toStdString();
    ShowWindow();
    Window->ShowDownloadList(true);
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));

    const QString music = IsolatedRoot() + QStringLiteral("/Songs of Mira");
    QString proposedArtist, proposedTitle, proposedName, savePath;
    downloads->RunDialog = [&](TfrmPrepareDownload &dialog) {
        dialog.show();
        proposedArtist = dialog.cbArtist->currentText();
        proposedTitle = dialog.edtTitle->text();
        proposedName = dialog.edtFileName->text();
        emit dialog.btnShowTagEdit->linkActivated(QStringLiteral("show"));
        dialog.cbSaveto->setEditText(music);
        QTest::keyClicks(dialog.cbAlbum->lineEdit(), QStringLiteral("Harbor Lights"));
        dialog.cbbRate->setCurrentIndex(3);
        savePath = dialog.GetSaveToFullPath(QStringLiteral(".mp3"));
        SaveScreenshot(&dialog, QStringLiteral("download_dialog_from_page"));
        QTest::mouseClick(dialog.btnDownload, Qt::LeftButton);
        return dialog.result();
    };

    QStringList seen;
    TDownloadListModel &model = downloads->Model();
    QObject recorder;
    const auto record = [&] {
        const QString status = model.RowStatus(0);
        if (model.RowCount() > 0 && (seen.isEmpty() || seen.last() != status))
            seen << status;
    };
    QObject::connect(&Window->Downloader(), &TMultiDownloader::OnStateChanged, &recorder, record);
    QObject::connect(&Window->Downloader(), &TMultiDownloader::OnProgress, &recorder, record);
    QObject::connect(&downloads->Events(), &TDownloadEvents::OnSongReady, &recorder, record);

    ASSERT_TRUE(ClickElement(view, QStringLiteral("#entry0 a.btn.dl")));
    ASSERT_TRUE(WaitFor([&] { return model.RowCount() == 1; }, 10000));
    // The title "Mira Lane - ..." is proposed as artist and title; the name keeps it whole.
    EXPECT_EQ(proposedArtist, QStringLiteral("Mira Lane"));
    EXPECT_FALSE(proposedTitle.isEmpty());
    EXPECT_FALSE(proposedTitle.startsWith(QStringLiteral("Mira Lane")));
    EXPECT_TRUE(proposedName.startsWith(QStringLiteral("Mira Lane - "))) << proposedName.toStdString();

    const TDownloadList &list = std::as_const(Window->Downloader()).DownloadList();
    ASSERT_TRUE(WaitFor([&] { return (list.Items(0)->DownloadState() == KFinished && downloads->Events().PendingCount() == 0)
                                     || list.Items(0)->DownloadState() == KFailed; }, 120000));
    ASSERT_TRUE(WaitFor([&] { return model.RowStatus(0) == QStringLiteral("Finished"); }, 5000)) << seen.join(u'|').toStdString();
    record();
    ExpectFetchThenConversion(seen);

    // The name as typed, without the characters a file name cannot hold.
    const QString song = savePath;
    EXPECT_EQ(song, QDir(music).filePath(QStringLiteral("Mira Lane - Dont Stop Now.mp3")));
    ASSERT_TRUE(QFileInfo::exists(song)) << song.toStdString();
    EXPECT_EQ(list.Items(0)->Comment.Value(QStringLiteral("SavePath")), song);
    ExpectStereoMp3(Probe(song), 320);
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), proposedTitle);
    EXPECT_EQ(v2.value(QStringLiteral("artist")).toString(), QStringLiteral("Mira Lane"));
    EXPECT_EQ(v2.value(QStringLiteral("album")).toString(), QStringLiteral("Harbor Lights"));
    // The entry's picture, as the page shows it, became the song's square front cover.
    EXPECT_EQ(list.Items(0)->Comment.Value(QStringLiteral("Thumb")),
              RunJs(view, QStringLiteral("document.querySelector('#entry0 img.thumb').src")).toString());
    const QJsonArray pictures = v2.value(QStringLiteral("apic")).toArray();
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures.at(0).toObject().value(QStringLiteral("type")).toInt(), 3);
    EXPECT_GT(pictures.at(0).toObject().value(QStringLiteral("width")).toInt(), 0);
    EXPECT_EQ(pictures.at(0).toObject().value(QStringLiteral("width")), pictures.at(0).toObject().value(QStringLiteral("height")));
    // The page marks the entry as queued.
    EXPECT_TRUE(WaitFor([&] { return RunJs(view, QStringLiteral("document.getElementById('entry0').className")).toString().contains(QStringLiteral("queued")) ; }, 5000))
        << RunJs(view, QStringLiteral("document.getElementById('entry0').className")).toString().toStdString();
    SaveScreenshot(Window.get(), QStringLiteral("download_window_finished"));
}

// The page knows what is here: the song made is marked on the next search, its badge opens its
// folder, and Download on it asks first; Cancel queues nothing.
TEST_F(DownloadFromWindow, ASongMadeIsMarkedAndDownloadOnItAsksFirst)
{
    TDownloadRelay *downloads = Window->Downloads();
    ASSERT_NE(downloads, nullptr);
    QStringList opened;
    downloads->OpenPath = [&opened](const QString &strPath) {
        opened << strPath;
        return true;
    };
    ShowWindow();
    Window->ShowDownloadList(true);
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    // Nothing is here yet: no entry carries a badge.
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelectorAll('.badge').length")).toInt(), 0);

    const QString music = IsolatedRoot() + QStringLiteral("/Marked songs");
    int dialogs = 0;
    downloads->RunDialog = [&](TfrmPrepareDownload &dialog) {
        ++dialogs;
        dialog.cbSaveto->setEditText(music);
        QTest::mouseClick(dialog.btnDownload, Qt::LeftButton);
        return dialog.result();
    };
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#entry0 a.btn.dl")));
    const TDownloadList &list = std::as_const(Window->Downloader()).DownloadList();
    ASSERT_TRUE(WaitFor([&] { return list.ItemCount() == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return (list.Items(0)->DownloadState() == KFinished && downloads->Events().PendingCount() == 0)
                                     || list.Items(0)->DownloadState() == KFailed; }, 120000));
    const QString song = list.Items(0)->Comment.Value(QStringLiteral("SavePath"));
    ASSERT_TRUE(QFileInfo::exists(song)) << song.toStdString();

    // The picture of the page before, to know when the new one has been drawn.
    const QImage before = view->grab().toImage();
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    ASSERT_TRUE(WaitFor([&] { return RunJs(view, QStringLiteral("document.querySelectorAll('#entry0 .badge').length")).toInt() == 1; }, 5000));
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelector('#entry0 .badge').textContent")).toString(), QStringLiteral("Downloaded"));
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelector('#entry0 .badge').title")).toString(), song);
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelectorAll('.badge').length")).toInt(), 1);
    WaitFor([&] { return view->grab().toImage() != before; }, 5000);
    SaveScreenshot(Window.get(), QStringLiteral("download_window_badge"));

    // The badge's link opens the song's folder.
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#entry0 a.badge")));
    ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QStringList{QFileInfo(song).absolutePath()});

    // Download on it asks; Cancel: no dialog, no task.
    Prompt.Keys.clear();
    Prompt.Answer = PromptAnswer::Cancel;
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#entry0 a.btn.dl")));
    ASSERT_TRUE(WaitFor([&] { return Prompt.Keys.contains(QStringLiteral("MsgBox.SongDownloaded")); }, 5000)) << Prompt.Keys.join(u',').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace velmaro::test
