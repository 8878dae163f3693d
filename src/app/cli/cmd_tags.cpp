// velmaro-cli tags: shows the ID3v1 and ID3v2 tags of songs as this program reads them, and
// writes title, artist and album first when asked to; --cover puts a picture in as the songs'
// front cover, cut as the settings say (Settings.Cover) unless --cover-shape says otherwise.
#include "app/cli/CliCommand.h"

#include "core/media/CoverFetch.h"
#include "core/media/CoverImage.h"
#include "core/media/ID3v1.h"
#include "core/media/ID3v2.h"
#include "core/media/SongTags.h"

#include "core/frame/CLSettings.h"

#include <QFile>
#include <QFileInfo>

namespace velmaro::cli {
namespace {

// Reads ID3v1 and ID3v2 separately, and tells a tag that could not be read apart from one that is
// absent.
void PrintTags(const QString &strFile)
{
    Out(strFile);
    TID3v1 v1;
    if (!v1.ReadFromFile(strFile)) {
        Out(QStringLiteral("  ID3v1: unreadable"));
    } else if (!v1.Exists()) {
        Out(QStringLiteral("  ID3v1: none"));
    } else {
        // A version id of 2 prints as 1.1; any other value prints as 1.0.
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
        // Only the first picture is decoded to show its size; data that does not decode is
        // reported as "not a JPEG". The count suffix appears only with more than one picture, for
        // example " (3 pictures)".
        if (v2.PictureCount() > 0) {
            const QByteArray picture = v2.FirstPicture();
            const std::optional<TRgbImage> image = DecodeJpeg(picture);
            Out(QStringLiteral("    Cover: %1, %2 bytes%3")
                    .arg(image ? QStringLiteral("%1x%2 JPEG").arg(image->Width).arg(image->Height)
                               : QStringLiteral("not a JPEG"))
                    .arg(picture.size())
                    .arg(v2.PictureCount() > 1 ? QStringLiteral(" (%1 pictures)").arg(v2.PictureCount()) : QString()));
        }
    }
}

// The cover made from a picture file or an http(s) address; empty (with the reason told)
// when it cannot be made.
QByteArray CoverFromPicture(const QString &strPicture, ECoverShape shape)
{
    const QString lower = strPicture.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        TCoverFetches fetches;
        // Fetch options come from the settings, but the shape is replaced by the one the caller
        // chose.
        TCoverOptions options = CoverOptionsFrom([](const QString &strName) { return CLSettings().GetSettingString(strName); });
        options.Shape = shape;
        const TCoverResult result = fetches.Make(strPicture, options);
        if (result.Outcome != ECoverOutcome::KMade)
            Err(QStringLiteral("velmaro-cli tags: %1: %2").arg(strPicture, result.Outcome == ECoverOutcome::KUnreadable
                                                                                ? QStringLiteral("not a JPEG picture that can be read")
                                                                                : QStringLiteral("cannot be fetched: ") + result.Detail));
        return result.Jpeg;
    }
    QFile file(strPicture);
    // A file larger than KMaxPictureBytes is refused before reading, with the same message as a
    // file that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > KMaxPictureBytes) {
        Err(QStringLiteral("velmaro-cli tags: %1: cannot be read").arg(strPicture));
        return {};
    }
    // MakeCoverJpeg returns empty bytes for a picture it cannot use; the caller treats empty as
    // failure.
    const QByteArray cover = MakeCoverJpeg(file.readAll(), shape);
    if (cover.isEmpty())
        Err(QStringLiteral("velmaro-cli tags: %1: not a JPEG picture that can be read").arg(strPicture));
    return cover;
}

// Options are removed from a copy of the arguments; whatever remains is the list of files. Returns
// 2 for bad usage, and 1 if any file failed or the cover could not be made.
int RunTags(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString title, artist, album;
    const bool hasTitle = TakeOption(args, QStringLiteral("--title"), title);
    const bool hasArtist = TakeOption(args, QStringLiteral("--artist"), artist);
    const bool hasAlbum = TakeOption(args, QStringLiteral("--album"), album);
    QString picture, shapeText;
    const bool hasCover = TakeOption(args, QStringLiteral("--cover"), picture);
    // A cover asked for by name is made even when songs get none by the settings.
    ECoverShape shape = CoverShapeFrom([](const QString &strName) { return CLSettings().GetSettingString(strName); });
    // When the settings give no cover shape, square is used, so an explicit --cover still produces
    // a picture.
    if (shape == ECoverShape::KNone)
        shape = ECoverShape::KSquare;
    // --cover-shape overrides the default; a shape that does not parse, or that parses to none,
    // stops the run with 2.
    if (TakeOption(args, QStringLiteral("--cover-shape"), shapeText)
        && (!ParseCoverShape(shapeText, shape) || shape == ECoverShape::KNone)) {
        Err(QStringLiteral("velmaro-cli tags: --cover-shape is square or whole"));
        return 2;
    }
    // With no file left after the options, nothing is done and the run returns 2.
    if (args.isEmpty()) {
        Err(QStringLiteral("velmaro-cli tags: no file given"));
        return 2;
    }
    QByteArray cover;
    // The cover is made once and shared by all files. If it fails, the run returns 1 before any
    // file is touched.
    if (hasCover) {
        cover = CoverFromPicture(picture, shape);
        if (cover.isEmpty())
            return 1;
    }
    int result = 0;
    // Files are handled one at a time. A failure sets the result to 1, but the loop goes on to the
    // next file.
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
            // A given value wins; otherwise the non-empty ID3v2 value is kept, else the ID3v1 one.
            // For example, with only --title given and an empty ID3v2 artist, the ID3v1 artist is
            // written back.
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
                // A file that is not MPEG audio or cannot be read skips both the cover and the
                // printout. Other failures still go on to try the cover.
                if (written == ETagWriteResult::KNotMpegAudio || written == ETagWriteResult::KUnreadable)
                    continue;
            }
        }
        if (hasCover) {
            // The cover is written in its own step, after the text tags.
            const ETagWriteResult written = WriteSongCover(file, cover);
            if (written != ETagWriteResult::KTagsWritten) {
                Err(QStringLiteral("velmaro-cli tags: %1: no cover written (the file is unchanged): %2")
                        .arg(file, TagWriteResultText(written)));
                result = 1;
                if (written == ETagWriteResult::KNotMpegAudio || written == ETagWriteResult::KUnreadable)
                    continue;
            }
        }
        // The tags are read back from the file, so the printout shows what was actually written.
        PrintTags(file);
    }
    return result;
}

// Registers "tags" at static construction; the usage text spans two lines.
const CliCommand cmd("tags",
                     "tags [--title T] [--artist A] [--album B] [--cover PICTURE [--cover-shape square|whole]] FILE...\n"
                     "                               show (and write) ID3 tags; PICTURE: a JPEG file or an http(s) address",
                     RunTags);

} // namespace
} // namespace velmaro::cli
