// velmaro-bench library: the badges of a result page (songs in the list, made, maybe made)
// looked up against a library of 10,000 songs, measured against building the same page
// without them in the same run. ratio_badges = page with badges / page without.
#include "Bench.h"

#include "browse/ResultPage.h"
#include "browse/SearchResult.h"
#include "browse/SongBadges.h"
#include "common/FileUtils.h"
#include "download/SongLibrary.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace velmaro::bench {

namespace {

QString Text(const QString &strKey) { return strKey; }

int RunLibrary(const QStringList &args)
{
    const int songs = args.value(0).isEmpty() ? 10000 : qMax(1, args.value(0).toInt());
    const int entries = args.value(1).isEmpty() ? 500 : qBound(1, args.value(1).toInt(), KMaxSearchEntries);
    QTemporaryDir temp;
    const QString templateFile = JoinPath(GetProgramFolder(), QStringLiteral("res/result_en.html"));
    if (!temp.isValid() || !QFile::exists(templateFile)) {
        std::fprintf(stderr, "velmaro-bench: no temporary folder or no %s\n", qPrintable(templateFile));
        return 1;
    }

    // The library: real files (a look-up checks that a found song is still there), in folders
    // of 500 as a music collection has them.
    TSongLibrary library(temp.filePath(QStringLiteral("library.idx")));
    for (int i = 0; i < songs; ++i) {
        const QString folder = temp.filePath(QStringLiteral("music/%1").arg(i / 500));
        if (i % 500 == 0)
            QDir().mkpath(folder);
        TLibrarySong song;
        song.VideoId = QStringLiteral("lib%1").arg(i);
        song.Key = NormalisedSongKey(QStringLiteral("Artist %1").arg(i), QStringLiteral("Song number %1").arg(i));
        song.Path = folder + QStringLiteral("/Artist %1 - Song number %1.mp3").arg(i);
        song.Size = 1;
        QFile file(song.Path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "velmaro-bench: cannot write %s\n", qPrintable(song.Path));
            return 1;
        }
        library.Add(song);
    }
    if (!library.Save())
        return 1;

    // A page whose entries are a fifth made, a fifth another video of a song made, a tenth in
    // the list and the rest new, titles with accents and punctuation as sites write them.
    TSearchResult result;
    result.StartRequest({}, QStringLiteral("artist song"), 1);
    QSet<QString> listIds;
    for (int n = 0; n < entries; ++n) {
        const int song = (n * 7919) % songs;
        QString id = QStringLiteral("new%1").arg(n);
        QString title = QStringLiteral("Caf\u00e9 Band %1 - \"New\" Song & Friends (Live)").arg(n);
        switch (n % 10) {
        case 0: case 1: id = QStringLiteral("lib%1").arg(song); title = QStringLiteral("Artist %1 - Song number %1").arg(song); break;
        case 2: case 3: title = QStringLiteral("ARTIST %1 - Song Number %1!").arg(song); break;
        case 4: listIds.insert(id); break;
        default: break;
        }
        result.Entries().append(TSearchEntry{id, title, QStringLiteral("3:45"), QStringLiteral("42")});
    }

    QString error;
    qsizetype plainSize = 0;
    qsizetype badgeSize = 0;
    int marked = 0;
    double plainMs = 0;
    double badgesMs = 0;
    // Alternated, so that both see the same state of a shared machine.
    for (int round = 0; round < 5; ++round) {
        const double plain = BestOfMs(5, [&] {
            plainSize = BuildResultPage(result, templateFile, QStringLiteral("/opt/velmaro/"), 1, error).value_or(QString()).size();
        });
        const double badges = BestOfMs(5, [&] {
            const QString html = BuildResultPage(result, templateFile, QStringLiteral("/opt/velmaro/"), 1, error,
                                                 MakeBadgeMaker(library, listIds, Text)).value_or(QString());
            badgeSize = html.size();
            marked = int(html.count(QStringLiteral("class=\"badge ")));
        });
        plainMs = round == 0 ? plain : qMin(plainMs, plain);
        badgesMs = round == 0 ? badges : qMin(badgesMs, badges);
    }
    // The look-ups alone, per entry.
    TSongBadges badges(library, listIds, Text);
    const double lookupMs = BestOfMs(15, [&] {
        for (const TSearchEntry &entry : std::as_const(result.Entries()))
            badges.Lookup(*entry.Id, *entry.Title);
    });
    if (plainSize == 0 || badgeSize <= plainSize || marked != entries / 2) {
        std::fprintf(stderr, "velmaro-bench: %d of %d entries marked %s\n", marked, entries / 2, qPrintable(error));
        return 1;
    }
    Report("library_songs", library.Count());
    Report("entries", entries);
    Report("entries_marked", marked);
    Report("page_ms", plainMs);
    Report("page_badges_ms", badgesMs);
    Report("lookup_us_per_entry", lookupMs * 1000.0 / entries);
    Report("ratio_badges", badgesMs / plainMs);
    return 0;
}

BenchCommand libraryBench("library", "library [SONGS] [ENTRIES]: result page badges against a library (10000, 500)",
                          RunLibrary);

} // namespace

} // namespace velmaro::bench
