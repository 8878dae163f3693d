/*
 * Checks whether a requested video is already present before a song is queued, and asks the user
 * what to do about it. QueuedVideoIds collects the ids of unfinished tasks. FindDuplicate checks
 * the library first and then that id set. AskAboutDuplicate turns the finding into a choice, and
 * ParseOnDuplicate reads the command-line mode.
 */
#include "core/download/DuplicateGuard.h"

#include "core/common/UserPrompt.h"
#include "core/download/DownloadList.h"
#include "core/song/SongLibrary.h"

namespace velmaro {

QSet<QString> QueuedVideoIds(const TDownloadList &list)
{
    QSet<QString> ids;
    // Finished tasks are left out, because their songs are found through the library as long as
    // the file is still there.
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem *item = list.Items(i);
        if (item->DownloadState() == KFinished)
            continue;
        // The video id is read from the task's "Id" comment; a task without one can never count as
        // a duplicate.
        if (const QString id = item->Comment.Value(QStringLiteral("Id")); !id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

TDuplicate FindDuplicate(TSongLibrary &library, const QSet<QString> &listIds, const QString &strVideoId)
{
    // An empty id matches nothing, so it always gives KNone.
    if (strVideoId.isEmpty())
        return {};
    // The library wins over the list. FindById may also drop library entries whose files are gone,
    // which is why the library is not const.
    if (const auto song = library.FindById(strVideoId))
        return {EDuplicate::KDownloaded, song->Path};
    if (listIds.contains(strVideoId))
        return {EDuplicate::KInList, QString()};
    return {};
}

EDuplicateChoice AskAboutDuplicate(IUserPrompt *prompt, const TDuplicate &duplicate, const QString &strTitle,
                                   const TTextLookup &appText)
{
    if (!prompt || duplicate.Kind == EDuplicate::KNone)
        return EDuplicateChoice::KDownload;
    // Without a text lookup the key itself is used as the message, so placeholders are only
    // replaced if the key text holds them.
    const auto text = [&appText](const QString &strKey) { return appText ? appText(strKey) : strKey; };
    if (duplicate.Kind == EDuplicate::KDownloaded) {
        const QString key = QStringLiteral("MsgBox.SongDownloaded");
        // "{1}" becomes the title and "{2}" the song's file path.
        const QString message = text(key).replace(QStringLiteral("{1}"), strTitle).replace(QStringLiteral("{2}"), duplicate.Path);
        switch (prompt->ShowMessage(key, message, PromptButtons::YesNoCancel, PromptKind::Question, KSongDownloadedId)) {
        case PromptAnswer::Yes: return EDuplicateChoice::KOpen;
        case PromptAnswer::No: return EDuplicateChoice::KDownload;
        // Cancel, and any other answer such as a closed box, means do nothing.
        default: return EDuplicateChoice::KCancel;
        }
    }
    const QString key = QStringLiteral("MsgBox.SongInList");
    const QString message = text(key).replace(QStringLiteral("{1}"), strTitle);
    // For a task already in the list, Yes queues the song again and every other answer cancels.
    return prompt->ShowMessage(key, message, PromptButtons::YesNo, PromptKind::Question, KSongInListId) == PromptAnswer::Yes
        ? EDuplicateChoice::KDownload
        : EDuplicateChoice::KCancel;
}

bool ParseOnDuplicate(const QString &strValue, EOnDuplicate &mode)
{
    // Matching ignores letter case, so "SKIP" and "Skip" both give KSkip; mode is left as it was
    // when false is returned.
    const QString value = strValue.toLower();
    if (value == QLatin1StringView("skip"))
        mode = EOnDuplicate::KSkip;
    else if (value == QLatin1StringView("ask"))
        mode = EOnDuplicate::KAsk;
    else if (value == QLatin1StringView("again"))
        mode = EOnDuplicate::KAgain;
    else
        return false;
    return true;
}

} // namespace velmaro
