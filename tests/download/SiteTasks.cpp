#include "SiteTasks.h"

#include "TestEnv.h"

#include "core/download/YoutubeFLVGet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace velmaro::test {

SiteProcess *SiteTasks::FSite = nullptr;
QStringList SiteTasks::FIds;

void SiteTasks::SetUpTestSuite()
{
    FSite = new SiteProcess;
    QString error;
    if (!FSite->Start(&error))
        FAIL() << error.toStdString();
    for (const SiteSong &song : ReadSiteCatalog())
        FIds << song.FId;
}

void SiteTasks::TearDownTestSuite()
{
    delete FSite;
    FSite = nullptr;
}

void SiteTasks::SetUp()
{
    ASSERT_TRUE(FSite && FSite->IsRunning());
    ASSERT_GE(FIds.size(), 12);
    MakeSettings();
    FManager.OnBeforeFlvGet = [this](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [this](const QString &strName) { return FSettings->GetSettingString(strName); });
    };
    QObject::connect(&FManager, &TMultiDownloader::OnStateChanged, &FManager, [this](int index, EDownloadState state) {
        FEvents.append({index, state, FManager.DownloadList().Items(index)});
    });
    QObject::connect(&FManager, &TMultiDownloader::OnProgress, &FManager, [this](quint32 index, quint32, quint32 readed) {
        FProgress.append({FManager.DownloadList().Items(int(index)), readed});
    });
    QObject::connect(&FManager, &TMultiDownloader::OnFinishedEvent, &FManager,
                     [this](int index, const QString &file, const QString &, quint32) {
                         FFinished.append({FManager.DownloadList().Items(index), file});
                     });
}

void SiteTasks::MakeSettings(const QMap<QString, QString> &extra)
{
    const QString program = FDir.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    QFile::remove(QDir(program).filePath(QStringLiteral("const.dat")));
    ASSERT_TRUE(QFile::copy(QDir(BinDir()).filePath(QStringLiteral("const.dat")), QDir(program).filePath(QStringLiteral("const.dat"))));
    QString error;
    ASSERT_TRUE(FSite->WriteOemConstDat(program, extra, &error)) << error.toStdString();
    TCLSettingsFolders folders;
    folders.FProgramFolder = program;
    folders.FUserDataOverride = FDir.filePath(QStringLiteral("userdata"));
    folders.FCommonDataOverride = FDir.filePath(QStringLiteral("common"));
    FSettings.reset();
    FSettings = std::make_unique<TCLSettings>(folders);
}

TDownloadItem *SiteTasks::AddSong(const QString &strId)
{
    const QString file = FDir.filePath(QStringLiteral("tmp/%1-%2.mtd").arg(FAppended++).arg(strId));
    if (!FManager.Append(FSettings->GetSettingString(QStringLiteral("DownloadURL")) + strId, file, true, KYouTube, QString()))
        return nullptr;
    TDownloadList &list = FManager.DownloadList();
    return list.Items(list.ItemCount() - 1);
}

bool SiteTasks::WaitUntil(const std::function<bool()> &pred, int iMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < iMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pred();
}

bool SiteTasks::AllEnded() const
{
    const TDownloadList &list = FManager.DownloadList();
    for (int i = 0; i < list.ItemCount(); ++i) {
        const EDownloadState state = list.Items(i)->DownloadState();
        if (state != KFinished && state != KFailed)
            return false;
    }
    return true;
}

QList<TStateEvent> SiteTasks::EventsOf(const TDownloadItem *item) const
{
    QList<TStateEvent> events;
    for (const TStateEvent &event : FEvents)
        if (event.item == item)
            events.append(event);
    return events;
}

} // namespace velmaro::test
