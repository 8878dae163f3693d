// velmaro-cli tags: shows the ID3v1 and ID3v2 tags of songs as this program reads them, and
// writes title, artist and album first when asked to.
#include "CliCommand.h"

#include "download/ID3v1.h"
#include "download/ID3v2.h"
#include "download/SongTags.h"

#include <QFileInfo>

namespace velmaro::cli {
namespace {

void PrintTags(const QString &strFile)
{
    Out(strFile);
    TID3v1 v1;
    if (!v1.ReadFromFile(strFile)) {
        Out(QStringLiteral("  ID3v1: unreadable"));
    } else if (!v1.Exists()) {
        Out(QStringLiteral("  ID3v1: none"));
    } else {
        Out(QStringLiteral("  ID3v1: version 1.%1").arg(v1.VersionID() == 2 ? 1 : 0));
        Out(QStringLiteral("    Title: ") + v1.Title());
        Out(QStringLiteral("    Artist: ") + v1.Artist());
        Out(QStringLiteral("    Album: ") + v1.Album());
        Out(QStringLiteral("    Year: ") + v1.Year());
        Out(QStringLiteral("    Comment: ") + v1.Comment());
        Out(QStringLiteral("    Track: %1").arg(v1.Track()));
        Out(QStringLiteral("    Genre: %1 %2").arg(v1.GenreID()).arg(v1.Genre()));
    }
    TID3v2 v2;
    if (!v2.ReadFromFile(strFile)) {
        Out(QStringLiteral("  ID3v2: unreadable"));
    } else if (!v2.Exists()) {
        Out(QStringLiteral("  ID3v2: none"));
    } else {
        Out(QStringLiteral("  ID3v2: version 2.%1, %2 bytes").arg(v2.VersionID()).arg(v2.Size()));
        Out(QStringLiteral("    Title: ") + v2.Title());
        Out(QStringLiteral("    Artist: ") + v2.Artist());
        Out(QStringLiteral("    Album: ") + v2.Album());
        Out(QStringLiteral("    Year: ") + v2.Year());
        Out(QStringLiteral("    Comment: ") + v2.Comment());
        Out(QStringLiteral("    Track: %1").arg(v2.Track()));
        Out(QStringLiteral("    Genre: ") + v2.Genre());
    }
}

int RunTags(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString title, artist, album;
    const bool hasTitle = TakeOption(args, QStringLiteral("--title"), title);
    const bool hasArtist = TakeOption(args, QStringLiteral("--artist"), artist);
    const bool hasAlbum = TakeOption(args, QStringLiteral("--album"), album);
    if (args.isEmpty()) {
        Err(QStringLiteral("velmaro-cli tags: no file given"));
        return 2;
    }
    int result = 0;
    for (const QString &file : std::as_const(args)) {
        const QFileInfo info(file);
        if (!info.exists()) {
            Err(QStringLiteral("velmaro-cli tags: %1: no such file").arg(file));
            result = 1;
            continue;
        }
        if (!info.isFile()) {
            Err(QStringLiteral("velmaro-cli tags: %1: not tagged: %2")
                    .arg(file, info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("not a plain file")));
            result = 1;
            continue;
        }
        if (hasTitle || hasArtist || hasAlbum) {
            // A field not given keeps the value the file has.
            TID3v2 old;
            old.ReadFromFile(file);
            TID3v1 oldV1;
            oldV1.ReadFromFile(file);
            auto keep = [](bool bGiven, const QString &strGiven, const QString &strV2, const QString &strV1) {
                return bGiven ? strGiven : !strV2.isEmpty() ? strV2 : strV1;
            };
            const ETagWriteResult written =
                WriteSongTagsChecked(file, keep(hasTitle, title, old.Title(), oldV1.Title()),
                                     keep(hasArtist, artist, old.Artist(), oldV1.Artist()),
                                     keep(hasAlbum, album, old.Album(), oldV1.Album()));
            if (written != ETagWriteResult::KTagsWritten) {
                // Neither tag was written: the file is as it was.
                Err(QStringLiteral("velmaro-cli tags: %1: not tagged (neither ID3v1 nor ID3v2; the file is unchanged): %2")
                        .arg(file, TagWriteResultText(written)));
                result = 1;
                if (written == ETagWriteResult::KNotMpegAudio || written == ETagWriteResult::KUnreadable)
                    continue;
            }
        }
        PrintTags(file);
    }
    return result;
}

const CliCommand cmd("tags", "tags [--title T] [--artist A] [--album B] FILE...   show (and write) ID3 tags",
                     RunTags);

} // namespace
} // namespace velmaro::cli
