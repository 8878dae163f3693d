/*
 * Holds the download dialog's rules as free functions: the proposed file name, the destination
 * path and folder check, the recent lists, and the choices stored through TCLSettings. Each recent
 * list is stored as numbered keys under a prefix plus a prefix "Count" key; SaveList writes it and
 * LoadList reads it back. The artist and album box texts are stored only as one extra entry of
 * their list.
 */
#include "core/download/DownloadChoices.h"

#include "core/common/FileUtils.h"
#include "core/common/ShellUtils.h"
#include "core/common/SiteText.h"
#include "core/common/StringUtils.h"
#include "core/frame/CLSettings.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace velmaro {

QString DecodeSongTitle(const QString &strTitle)
{
    // The title arrives decoded (the link was decoded on its way in, an entry's title was
    // made plain text when the page was cut). Decoding it once more would turn "1+1=2" into
    // "1 1=2" and "%2500" into a NUL that ends the file name early.
    const QString name = RemoveUnsafeChars(strTitle, true).trimmed();
    // Empty after cleaning gives "undefined", so the proposed name is never just ".mp3".
    return name.isEmpty() ? QStringLiteral("undefined") : name;
}

QString ProposedFileName(const QString &strArtist, const QString &strTitle)
{
    // Artist "A" and title "B" give "A-B.mp3"; with no artist, "B.mp3".
    return (strArtist.isEmpty() ? QString() : strArtist + u'-') + strTitle + QStringLiteral(".mp3");
}

bool SplitArtistTitle(const QString &strName, QString &strArtist, QString &strTitle)
{
    // Only the first " - " splits: "A - B - C" gives artist "A" and title "B - C".
    const qsizetype at = strName.indexOf(QStringLiteral(" - "));
    if (at < 0)
        return false;
    const QString artist = strName.left(at).trimmed();
    const QString title = strName.mid(at + 3).trimmed();
    // On every false return the output strings are left untouched.
    if (artist.isEmpty() || title.isEmpty())
        return false;
    strArtist = artist;
    strTitle = title;
    return true;
}

QString SaveToFullPath(const QString &strFolder, const QString &strFileName, const QString &strExt)
{
    const QString name = MakeValidFileName(strFileName);
    // The last four characters are compared with strExt without case, so "song.MP3" with ".mp3" is
    // kept as it is.
    const bool hasExt = name.right(4).toUpper() == strExt.toUpper();
    return JoinPath(strFolder, hasExt ? name : name + strExt);
}

bool PrepareSaveFolder(const QString &strFolder)
{
    if (strFolder.isEmpty())
        return false;
    const QFileInfo folder(strFolder);
    if (folder.isDir())
        return true;
    // An existing file of that name, or a relative path, is refused rather than created.
    if (folder.exists() || !QDir::isAbsolutePath(strFolder))
        return false;
    // mkpath makes every missing parent; false when it cannot.
    return QDir().mkpath(strFolder);
}

QString DefaultMusicFolder()
{
    const QString folder = GetShellFolder(QStringLiteral("My Music"));
    // Made now so that the folder box and the folder picker open on a folder that is there.
    if (!folder.isEmpty())
        PrepareSaveFolder(folder);
    return folder;
}

int BitrateOfRateIndex(int iIndex, int iDefault)
{
    static constexpr int rates[] = {64, 128, 192, 320, 512};
    // Any index outside 0..4, negatives included, gives iDefault; index 2 gives 192.
    return iIndex >= 0 && iIndex < int(std::size(rates)) ? rates[iIndex] : iDefault;
}

void AddRecentFolder(QStringList &folders, const QString &strFolder)
{
    // The newest folder goes first; when that takes the list past ten, the entry at index ten is
    // dropped. Duplicates are not removed.
    folders.prepend(strFolder);
    if (folders.size() > KRecentFolderCount)
        folders.removeAt(KRecentFolderCount);
}

namespace {

QStringList LoadList(const TCLSettings &settings, const QString &strPrefix)
{
    QStringList list;
    const int count = settings.GetSettingInteger(strPrefix + QStringLiteral("Count"));
    for (int n = 0; n < count; ++n) {
        const QString value = settings.GetSettingString(strPrefix + QString::number(n));
        // Empty values are skipped, so gaps in the stored numbering give no blank entries.
        if (!value.isEmpty())
            list.append(value);
    }
    return list;
}

// The entries, then the box text as one more entry when no entry equals it.
void SaveList(TCLSettings &settings, const QString &strPrefix, const QStringList &entries,
              const QString *boxText)
{
    // count numbers the keys from 0 and ends as the number written, which is stored as Count for
    // LoadList.
    int count = 0;
    for (const QString &entry : entries)
        settings.SetSettingstring(strPrefix + QString::number(count++), entry);
    // Case counts: a box text "abc" next to an entry "ABC" is stored as well.
    if (boxText && !entries.contains(*boxText, Qt::CaseSensitive))
        settings.SetSettingstring(strPrefix + QString::number(count++), *boxText);
    settings.SetSettingInteger(strPrefix + QStringLiteral("Count"), count);
}

} // namespace

TDownloadChoices LoadDownloadChoices(const TCLSettings &settings)
{
    TDownloadChoices choices;
    choices.SaveTo = settings.GetSettingString(QStringLiteral("MusicSaveTo"));
    // An empty stored folder falls back to the music folder, which is made if missing.
    if (choices.SaveTo.isEmpty())
        choices.SaveTo = DefaultMusicFolder();
    choices.AutoRename = settings.GetSettingBool(QStringLiteral("AutoRename"));
    choices.Bitrate = settings.GetSettingInteger(QStringLiteral("MusicBitrate"));
    choices.Folders = LoadList(settings, QStringLiteral("SaveTo"));
    choices.Artists = LoadList(settings, QStringLiteral("Artist"));
    choices.Albums = LoadList(settings, QStringLiteral("Album"));
    choices.ShowTagEdit = settings.GetSettingBool(QStringLiteral("ShowMp3TagEdit"));
    choices.ArtistFromTitle = ArtistFromTitleEnabled(settings);
    return choices;
}

bool ArtistFromTitleEnabled(const TCLSettings &settings)
{
    const QString name = QStringLiteral("Settings.ArtistFromTitle");
    // An unset key counts as on; the switch is off only once a false value is stored.
    return settings.GetSettingString(name).isEmpty() || settings.GetSettingBool(name);
}

void SetArtistFromTitle(TCLSettings &settings, bool bOn)
{
    settings.SetSettingBool(QStringLiteral("Settings.ArtistFromTitle"), bOn);
}

void SaveDownloadChoices(TCLSettings &settings, const TDownloadChoices &choices)
{
    settings.SetSettingstring(QStringLiteral("MusicSaveTo"), choices.SaveTo);
    settings.SetSettingBool(QStringLiteral("AutoRename"), choices.AutoRename);
    settings.SetSettingInteger(QStringLiteral("MusicBitrate"), choices.Bitrate);
    // The recent folders get no extra entry; the folder box text is stored on its own under
    // MusicSaveTo.
    SaveList(settings, QStringLiteral("SaveTo"), choices.Folders, nullptr);
    SaveList(settings, QStringLiteral("Artist"), choices.Artists, &choices.ArtistText);
    SaveList(settings, QStringLiteral("Album"), choices.Albums, &choices.AlbumText);
}

void SaveShowTagEdit(TCLSettings &settings, bool bShow)
{
    settings.SetSettingBool(QStringLiteral("ShowMp3TagEdit"), bShow);
}

} // namespace velmaro
