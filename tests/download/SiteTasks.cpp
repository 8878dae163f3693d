/*
 * Wires a download manager to a site that is started once per suite, with settings kept in a
 * temporary folder. SetUp records every state change, progress report and finished file, each with
 * the task found at the reported index at that moment. AddSong appends a task and returns it.
 * EventsOf then filters the recorded state changes by that task.
 */
#include "SiteTasks.h"

#include "TaskListChecks.h"

#include "core/download/YoutubeFLVGet.h"

namespace velmaro::test {

QStringList SiteTasks::FIds;

void SiteTasks::SetUpTestSuite()
{
    // If the site cannot start, the suite fails with the site's message.
    if (!StartSite())
        FAIL() << SiteUp().message();
    // The song ids are read once and shared by every test in the suite.
    FIds = SiteSongIds();
}

void SiteTasks::SetUp()
{
    ASSERT_TRUE(SiteUp());
    // The tests need at least twelve song ids from the site.
    ASSERT_GE(FIds.size(), 12);
    MakeSettings();
    // Each resolver the manager creates is loaded with this test's settings before it is used.
    FManager.OnBeforeFlvGet = [this](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [this](const QString &strName) { return FSettings->GetSettingString(strName); });
    };
    QObject::connect(&FManager, &TMultiDownloader::OnStateChanged, &FManager, [this](int index, EDownloadState state) {
        // The task is looked up when the event arrives, so EventsOf can match events by task
        // pointer rather than by index.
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
    ASSERT_TRUE(MakeSiteSettings(*FSite, FDir.path(), extra, FSettings));
}

TDownloadItem *SiteTasks::AddSong(const QString &strId)
{
    // FAppended numbers each file, so adding the same id twice gives two different temporary
    // files.
    const QString file = FDir.filePath(QStringLiteral("tmp/%1-%2.mtd").arg(FAppended++).arg(strId));
    if (!FManager.Append(FSettings->GetSettingString(QStringLiteral("DownloadURL")) + strId, file, true, KYouTube, QString()))
        return nullptr;
    TDownloadList &list = FManager.DownloadList();
    // On success the new task is the last item of the list.
    return list.Items(list.ItemCount() - 1);
}

bool SiteTasks::AllEnded() const { return AllTasksEnded(FManager.DownloadList()); }

QList<TStateEvent> SiteTasks::EventsOf(const TDownloadItem *item) const
{
    QList<TStateEvent> events;
    for (const TStateEvent &event : FEvents)
        if (event.item == item)
            events.append(event);
    return events;
}

} // namespace velmaro::test
