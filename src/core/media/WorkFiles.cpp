/*
 * Finds the leftover working files of one song by testing every file name in the song's folder
 * against a pattern built from the song's own name, and deletes what it finds.
 */
#include "core/media/WorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmaro {

QStringList StaleWorkFiles(const QString &strSongPath)
{
    const QFileInfo song(strSongPath);
    const QString name = song.fileName();
    if (name.isEmpty())
        return {};
    const QDir folder = song.absoluteDir();
    const QString escaped = QRegularExpression::escape(name);
    // The song name is escaped so that its dots match only dots: for "a.mp3", "a.mp3~Xy12z9"
    // matches, while "a.mp3~Xy12z" and "ab.mp3~Xy12z9" do not.
    const QRegularExpression pattern(QStringLiteral("^%1(?:\\.[0-9a-f]{10}\\.part|~[A-Za-z0-9]{6})$").arg(escaped));
    QStringList found;
    const QStringList candidates = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates)
        if (pattern.match(candidate).hasMatch())
            found << folder.filePath(candidate);
    return found;
}

int RemoveStaleWorkFiles(const QString &strSongPath)
{
    int removed = 0;
    for (const QString &file : StaleWorkFiles(strSongPath))
        removed += QFile::remove(file) ? 1 : 0;
    return removed;
}

} // namespace velmaro
