// velmaro-cli library: the index of the songs this program made. "rescan" rebuilds it from the
// MP3 files of the save folders that carry our video-id frame; "list" prints it.
#include "app/cli/CliCommand.h"

#include "core/download/DownloadChoices.h"
#include "core/song/SongLibrary.h"
#include "core/frame/CLSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace velmaro::cli {
namespace {

// The folders songs are saved to: the one chosen last, the recent ones and those of the songs
// already recorded.
QStringList SaveFolders(const TCLSettings &settings, const TSongLibrary &library)
{
    // Candidates in order: the MusicSaveTo setting, the save folder chosen last, the recent
    // folders, then the folders of songs already in the index.
    const TDownloadChoices choices = LoadDownloadChoices(settings);
    QStringList folders{settings.GetSettingString(QStringLiteral("MusicSaveTo")), choices.SaveTo};
    folders += choices.Folders;
    folders += library.Folders();
    QStringList out;
    QSet<QString> seen;
    for (const QString &folder : std::as_const(folders)) {
        // Empty entries and paths that are not existing directories are dropped.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        // Duplicates are found by absolute path; the first occurrence keeps its place in the
        // order.
        const QString absolute = QDir(folder).absolutePath();
        if (!seen.contains(absolute)) {
            seen.insert(absolute);
            out << absolute;
        }
    }
    return out;
}

void PrintSongs(const TSongLibrary &library)
{
    QList<TLibrarySong> songs = library.Songs();
    // Sorting by path gives stable output. Each line is the video id and the path, separated by a
    // tab, each escaped by Field.
    std::sort(songs.begin(), songs.end(), [](const TLibrarySong &a, const TLibrarySong &b) { return a.Path < b.Path; });
    for (const TLibrarySong &song : std::as_const(songs))
        Out(Field(song.VideoId) + u'\t' + Field(song.Path));
}

int RunLibrary(const QStringList &argsIn)
{
    QStringList args = argsIn;
    // The first argument is the action. "list" is accepted only with no further arguments;
    // anything other than "rescan" is a usage error with 2.
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    TCLSettings &settings = CLSettings();
    TSongLibrary library(TSongLibrary::IndexFileIn(settings.UserDataPath()));
    if (action == QLatin1StringView("list") && args.isEmpty()) {
        PrintSongs(library);
        return 0;
    }
    if (action != QLatin1StringView("rescan")) {
        Err(QStringLiteral("usage: velmaro-cli library rescan [FOLDER...] | library list"));
        return 2;
    }
    QStringList folders;
    // A single argument that is not a folder stops the run with 2 before any rescan.
    for (const QString &folder : std::as_const(args)) {
        if (!QFileInfo(folder).isDir()) {
            Err(QStringLiteral("velmaro-cli: not a folder: ") + Field(folder));
            return 2;
        }
        folders << QDir(folder).absolutePath();
    }
    // With no folders named, the known save folders are scanned instead.
    if (folders.isEmpty())
        folders = SaveFolders(settings, library);
    const int found = library.Rescan(folders);
    // The index is saved before listing; if the write fails, the run returns 1 and prints nothing.
    if (!library.Save()) {
        Err(QStringLiteral("velmaro-cli: the library index could not be written: ") + library.IndexFile());
        return 1;
    }
    PrintSongs(library);
    // The summary goes to standard error, so stdout holds only the song list.
    Err(QStringLiteral("%1 song(s) of ours in %2 folder(s)").arg(found).arg(folders.size()));
    return 0;
}

const CliCommand cmd("library",
                     "library rescan [FOLDER...]   rebuild the index of our songs from the save folders (or these)\n"
                     "  library list                 print it: video id, path",
                     RunLibrary);

} // namespace
} // namespace velmaro::cli
