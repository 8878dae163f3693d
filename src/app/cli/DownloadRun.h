#pragma once

#include "core/download/DuplicateGuard.h"

#include <QList>
#include <QString>
#include <QStringList>

// The download run of the command line, shared by "download" (songs by video id) and
// "search --download" (songs of a result page, with their titles).
namespace velmaro::cli {

// One song to queue. An empty Title means the song is known by its id only.
struct TSongRequest {
    QString Id;
    QString Title;
    QString FileTitle; // the name of its file; empty: as Title
    int Long = 0;   // seconds; 0 converts the whole media
    QString SC_Key; // the keyword it was found with
    int Page = 0;
    int PId = 0;
    QString Thumb;  // the video's picture: the song's cover
};

struct TDownloadOptions {
    QString title, artist, album, dir;
    int bitrate = 0;  // kbit/s; 0: the rate the download dialog proposes
    int maxTasks = 0; // 0: the setting
    qint64 limitRate = -1; // KiB/s of all fetches together; 0: none; -1: the setting
    // A song already made from the same video, or already in the task list for another folder.
    EOnDuplicate onDuplicate = EOnDuplicate::KSkip;
};

// Takes the run's options (--artist, --album, --bitrate, --dir, --max-tasks, --limit-rate,
// --on-duplicate and, with bTitle, --title) out of args; false on a bad value.
bool TakeDownloadOptions(QStringList &args, TDownloadOptions &options, bool bTitle);

// Queues the songs (a song already in the task list for the same folder is continued, or
// reported when its file is made), continues every unfinished task of the list, and runs
// until each is made or has failed. Exit code: 0 all made, 1 a song failed, 3 list in use,
// 130 stopped.
int RunDownloads(const QList<TSongRequest> &songs, const TDownloadOptions &options);

} // namespace velmaro::cli
