#include "core/download/TaskIntake.h"

#include "core/common/FileUtils.h"
#include "core/common/SiteText.h"
#include "core/common/UserPrompt.h"
#include "core/download/DownloadEvents.h"
#include "core/net/FetchResume.h"
#include "core/download/MultiDownloader.h"
#include "core/frame/CLSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace velmaro {

TTaskIntake::TTaskIntake(TMultiDownloader &manager, TCLSettings &settings, IUserPrompt *prompt,
                         TTextLookup appText)
    : FManager(manager)
    , FSettings(settings)
    , FPrompt(prompt)
    , FAppText(std::move(appText))
{
}

QString TTaskIntake::Text(const QString &strKey) const
{
    return FAppText ? FAppText(strKey) : strKey;
}

QString SafeSavePath(const QString &strSavePath)
{
    const QFileInfo path(strSavePath);
    // A backslash would become a folder separator when the path is joined.
    QString name = RemoveUnsafeChars(path.fileName(), false).remove(u'\\');
    if (name.isEmpty() || name == QLatin1StringView(".") || name == QLatin1StringView(".."))
        name = QStringLiteral("undefined");
    if (name == path.fileName())
        return strSavePath;
    return JoinPath(path.path(), name);
}

void TTaskIntake::PreparePaths(TUrlInfo &info, const QString &strSavePath)
{
    info.SavePath = FixFileName(SafeSavePath(strSavePath));
    info.ConvertType = QStringLiteral(".mp3");
    info.TempPath = FreeName(GetTemporaryDir() + QFileInfo(info.SavePath).fileName()
                                 + QStringLiteral(".mtd"),
                             true);
}

bool TTaskIntake::AddDownloadTask(const TUrlInfo &info, const QString &strDownloadURL)
{
    const bool bAccepted =
        FManager.Append(strDownloadURL + info.Id, info.TempPath, true, KYouTube, QString());
    if (bAccepted) {
        TDownloadList &list = FManager.DownloadList();
        WriteUrlInfoToComment(info, list.Items(list.ItemCount() - 1)->Comment);
    } else if (FPrompt) {
        FPrompt->ShowMessage(QStringLiteral("MsgBox.TaskExists"), Text(QStringLiteral("MsgBox.TaskExists")),
                             PromptButtons::Ok, PromptKind::Information);
    }
    FManager.Resume();
    return bAccepted;
}

QString TTaskIntake::FixFileName(const QString &aFilePath) const
{
    return FreeName(aFilePath, false);
}

QString TTaskIntake::FreeName(const QString &aFilePath, bool bTemporary) const
{
    return FreeFileName(aFilePath, std::as_const(FManager).DownloadList(), bTemporary);
}

bool TTaskIntake::IsSavePathInList(const QString &strPath) const
{
    return velmaro::IsSavePathInList(std::as_const(FManager).DownloadList(), strPath);
}

bool IsSavePathInList(const TDownloadList &list, const QString &strPath)
{
    for (int i = 0; i < list.ItemCount(); ++i)
        if (list.Items(i)->Comment.Value(QStringLiteral("SavePath")) == strPath)
            return true;
    return false;
}

QString FreeFileName(const QString &aFilePath, const TDownloadList &list, bool bTemporary)
{
    const QFileInfo original(aFilePath);
    const QString folder = original.path();
    const QString name = original.fileName();
    // Songs of the same name bound for different folders share one temporary name; a task
    // that already holds it would make the list refuse the new song as a duplicate.
    const auto taken = [&](const QString &strCandidate) {
        // A link that leads nowhere is taken too: writing through it would make a file
        // wherever it points.
        return QFileInfo::exists(strCandidate) || QFileInfo(strCandidate).isSymLink()
            || IsSavePathInList(list, strCandidate)
            || (bTemporary && list.IsSaveFileNameExists(strCandidate));
    };
    QString candidate = aFilePath;
    // Bounded: every number names a different file, and the list and disk are finite.
    for (int n = 1; taken(candidate); ++n)
        candidate = JoinPath(folder, QStringLiteral("(%1)").arg(n) + name);
    return candidate;
}

QString TTaskIntake::GetTemporaryDir()
{
    QString folder = FSettings.GetSettingString(QStringLiteral("TemporaryDir"));
    if (folder.isEmpty())
        folder = JoinPath(FSettings.UserDataPath(), QStringLiteral("Downloading"));
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    QDir().mkpath(folder);
    FSettings.SetSettingstring(QStringLiteral("TemporaryDir"), folder);
    return folder + u'/';
}

bool TaskNeedsItsFile(const TDownloadItem &item)
{
    if (item.DownloadState() != KFinished)
        return true;
    // Fetched, but its song was never made (the run ended during the conversion).
    const QString song = item.Comment.Value(QStringLiteral("SavePath"));
    return !song.isEmpty() && !QFileInfo::exists(song);
}

QStringList TemporaryFilesToClear(const QString &strFolder, const TDownloadList &list)
{
    QSet<QString> kept;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem &item = *list.Items(i);
        if (item.FileName.isEmpty() || !TaskNeedsItsFile(item))
            continue;
        kept.insert(QFileInfo(item.FileName).absoluteFilePath());
        kept.insert(QFileInfo(ResumeInfoFileName(item.FileName)).absoluteFilePath());
    }
    // Only what the program put there: the setting may name a folder that holds other files.
    const QDir dir(strFolder);
    QStringList clear;
    const QStringList names = dir.entryList({QStringLiteral("*.mtd"), QStringLiteral("*.mtd.*")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = QFileInfo(dir.filePath(name)).absoluteFilePath();
        if (!kept.contains(path))
            clear << path;
    }
    return clear;
}

void TTaskIntake::ClearTemporaryDir()
{
    for (const QString &file : TemporaryFilesToClear(GetTemporaryDir(), std::as_const(FManager).DownloadList()))
        QFile::remove(file);
}

bool TTaskIntake::RestoreDownloadList(const QString &strListFile)
{
    TDownloadList &list = FManager.DownloadList();
    list.LoadFromFile(strListFile);
    {
        // A song whose conversion was cut short is made from its fetched media; one that never
        // came (or was deleted since) is not "Finished". Reported as one change of the list:
        // a status update per task would make a long list's restore quadratic.
        const TDownloadList::TStateBatch batch(list);
        RequeueUnconvertedSongs(list);
        MarkMissingSongsFailed(list);
    }
    if (FManager.UnfinishedTasksCount() == 0)
        return false;
    bool bContinue = false;
    if (FSettings.GetMessageShowAgainResult(KContinueLastTaskId) == 1 && FPrompt) {
        bContinue = FPrompt->ShowMessage(QStringLiteral("MsgBox.ContinueLastTask"),
                                         Text(QStringLiteral("MsgBox.ContinueLastTask")),
                                         PromptButtons::OkCancel, PromptKind::Question,
                                         KContinueLastTaskId)
                    == PromptAnswer::Ok;
    }
    if (bContinue)
        FManager.Resume();
    else
        list.ClearInCompleted();
    return bContinue;
}

QString TTaskIntake::StatusInfoText() const
{
    const TDownloadList &list = std::as_const(FManager).DownloadList();
    int running = 0;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const EDownloadState state = list.Items(i)->DownloadState();
        if (state != KReady && state != KFinished && state != KFailed)
            ++running;
    }
    if (running == 0)
        return Text(QStringLiteral("Info.NoTask"));
    if (running == 1)
        return Text(QStringLiteral("Info.OneTask"));
    QString text = Text(QStringLiteral("Info.MultiTask"));
    // A language file may carry "%d"; the default text has no placeholder.
    text.replace(QStringLiteral("%d"), QString::number(running));
    return text;
}

} // namespace velmaro
