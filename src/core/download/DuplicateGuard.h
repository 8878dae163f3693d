#pragma once

#include "core/common/SettingLookup.h"

#include <QSet>
#include <QString>

// Before a song is queued: is it already here? A song made from the same video (its file
// still there) or a task of the list for it makes a copy; the user is asked first.
namespace velmaro {

class IUserPrompt;
class TDownloadList;
class TSongLibrary;

// The video ids of the tasks of the list whose song is still to come (finished ones are in the
// library while their song is there).
QSet<QString> QueuedVideoIds(const TDownloadList &list);

enum class EDuplicate { KNone, KInList, KDownloaded };

struct TDuplicate {
    EDuplicate Kind = EDuplicate::KNone;
    QString Path;   // the song's file (KDownloaded)
};

// The library first (a song already made), then the video ids of the task list.
TDuplicate FindDuplicate(TSongLibrary &library, const QSet<QString> &listIds, const QString &strVideoId);

enum class EDuplicateChoice { KDownload, KOpen, KCancel };

// Show-again numbers of the two questions.
inline constexpr int KSongDownloadedId = 31;
inline constexpr int KSongInListId = 32;

// Asks what to do with a song that is already here (strTitle names it): for a song made,
// Yes opens it, No downloads it again, Cancel does nothing; for one in the list, Yes adds it
// once more, No does nothing. No duplicate, or no prompt: download.
EDuplicateChoice AskAboutDuplicate(IUserPrompt *prompt, const TDuplicate &duplicate, const QString &strTitle,
                                   const TTextLookup &appText);

// How the command line treats a song that is already here.
enum class EOnDuplicate { KSkip, KAsk, KAgain };
// "skip", "ask" or "again" (letter case ignored); false for anything else.
bool ParseOnDuplicate(const QString &strValue, EOnDuplicate &mode);

} // namespace velmaro
