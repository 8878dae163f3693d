// velmaro-bench library: the badges of a result page (songs in the list, made, maybe made)
// looked up against a library of 10,000 songs, measured against building the same page
// without them in the same run (the site's page cut into entries and ours rendered, as a
// search does when its page arrives). ratio_badges = page with badges / page without, for a page
// with a few songs already here; ratio_badges_heavy for one where every second one is.
#include "Bench.h"

#include "core/browse/ResultPage.h"
#include "core/browse/SearchResult.h"
#include "core/browse/SongBadges.h"
#include "core/common/FileUtils.h"
#include "core/song/SongLibrary.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace velmaro::bench {

namespace {

QString Text(const QString &strKey) { return strKey; }

// The result page patterns the shipped const.dat holds.
QString Pattern(const QString &strName)
{
    static const QHash<QString, QString> patterns = {
        {QStringLiteral("Pattern.entry"), QStringLiteral("<div class=\"result-item\"[^>]*>(.*)</div><!-- /result-item -->")},
        {QStringLiteral("Pattern.id"), QStringLiteral("<a class=\"ux-thumb\" href=\"/watch\\?v=([A-Za-z0-9_-]+)\"")},
        {QStringLiteral("Pattern.title"), QStringLiteral("<h3 class=\"video-title\"><a [^>]*>(.*)</a></h3>")},
        {QStringLiteral("Pattern.duration"), QStringLiteral("<span class=\"video-time\">([0-9:]+)</span>")},
        {QStringLiteral("Pattern.popularity2"), QStringLiteral("<span class=\"video-views\">([0-9, ]+) views</span>")},
        {QStringLiteral("Pattern.pages"), QStringLiteral("<(?:a|span) class=\"pager-(?:link|current)\"[^>]*>([0-9]+)</(?:a|span)>")},
    };
    return patterns.value(strName);
}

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

    // A page as a search of a collector gives it: one entry in twenty made, one in fifty
    // another video of a song made, one in fifty in the list, a quarter of the titles with
    // accents (the slow way of folding). A second page marks half of its entries.
    // The site's page, in the shape of the stand-in site's result pages.
    const auto makePage = [songs, entries](int iMadeEvery, int iMaybeEvery, int iListEvery, QSet<QString> &listIds) {
        QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>results</title></head><body>\n");
        for (int n = 0; n < entries; ++n) {
            const int song = (n * 7919) % songs;
            QString id = QStringLiteral("new%1").arg(n);
            QString title = n % 4 == 0 ? QStringLiteral("Caf\u00e9 Band %1 - \"New\" Song & Friends (Live)").arg(n)
                                       : QStringLiteral("Band %1 - \"New\" Song & Friends (Live)").arg(n);
            if (n % iMadeEvery == 0) {
                id = QStringLiteral("lib%1").arg(song);
                title = QStringLiteral("Artist %1 - Song number %1").arg(song);
            } else if (n % iMaybeEvery == 1) {
                title = QStringLiteral("ARTIST %1 - Song Number %1!").arg(song);
            } else if (n % iListEvery == 2) {
                listIds.insert(id);
            }
            page += QStringLiteral("<div class=\"result-item\">\n<a class=\"ux-thumb\" href=\"/watch?v=%1\">&#9835;</a>\n"
                                   "<h3 class=\"video-title\"><a href=\"/watch?v=%1\">%2</a></h3>\n"
                                   "<p><span class=\"video-time\">3:45</span> <span class=\"video-views\">%3 views</span></p>\n"
                                   "<p class=\"video-description\">A song of the band, live at the harbour.</p>\n"
                                   "</div><!-- /result-item -->\n")
                        .arg(id, title.toHtmlEscaped(), QString::number(n * 7919 + 13));
        }
        return page + QStringLiteral("</body></html>\n");
    };
    const TSearchPatterns patterns(Pattern);
    // What a search does when its page arrives: the page cut into entries, ours rendered.
    const auto build = [&](const QString &strPage, const TBadgeMaker &badges) {
        TSearchResult result;
        result.StartRequest({}, QStringLiteral("artist song"), 1);
        ExtractSearchPage(strPage, patterns, result, [] { return 4; });
        QString error;
        return BuildResultPage(result, templateFile, QStringLiteral("/opt/velmaro/"), 1, error, badges).value_or(QString());
    };
    // Best of alternated rounds, so that both see the same state of a shared machine.
    const auto measure = [&](const QString &strPage, const QSet<QString> &listIds, double &plainMs, double &badgesMs) {
        int marked = -1;
        for (int round = 0; round < 7; ++round) {
            const double plain = BestOfMs(5, [&] { build(strPage, TBadgeMaker()); });
            const double badges = BestOfMs(5, [&] { build(strPage, MakeBadgeMaker(library, listIds, Text)); });
            plainMs = round == 0 ? plain : qMin(plainMs, plain);
            badgesMs = round == 0 ? badges : qMin(badgesMs, badges);
        }
        marked = int(build(strPage, MakeBadgeMaker(library, listIds, Text)).count(QStringLiteral("class=\"badge ")));
        return marked;
    };

    QSet<QString> listIds;
    const QString page = makePage(20, 50, 50, listIds);
    double plainMs = 0;
    double badgesMs = 0;
    const int marked = measure(page, listIds, plainMs, badgesMs);
    QSet<QString> heavyIds;
    const QString heavy = makePage(5, 5, 5, heavyIds);
    double heavyPlainMs = 0;
    double heavyBadgesMs = 0;
    const int heavyMarked = measure(heavy, heavyIds, heavyPlainMs, heavyBadgesMs);
    // The look-ups alone, per entry.
    TSearchResult result;
    ExtractSearchPage(page, patterns, result, [] { return 4; });
    TSongBadges badges(library, listIds, Text);
    const double lookupMs = BestOfMs(15, [&] {
        for (const TSearchEntry &entry : std::as_const(result.Entries()))
            badges.Lookup(*entry.Id, *entry.Title);
    });
    const int expected = (entries + 19) / 20 + (entries + 48) / 50 + (entries + 47) / 50;
    if (marked != expected || heavyMarked <= marked) {
        std::fprintf(stderr, "velmaro-bench: %d entries marked, %d expected\n", marked, expected);
        return 1;
    }
    Report("library_songs", library.Count());
    Report("entries", entries);
    Report("entries_marked", marked);
    Report("page_ms", plainMs);
    Report("page_badges_ms", badgesMs);
    Report("lookup_us_per_entry", lookupMs * 1000.0 / entries);
    Report("entries_marked_heavy", heavyMarked);
    Report("page_heavy_ms", heavyPlainMs);
    Report("page_heavy_badges_ms", heavyBadgesMs);
    Report("ratio_badges_heavy", heavyBadgesMs / heavyPlainMs);
    Report("ratio_badges", badgesMs / plainMs);
    return 0;
}

BenchCommand libraryBench("library", "library [SONGS] [ENTRIES]: result page badges against a library (10000, 500)",
                          RunLibrary);

} // namespace

} // namespace velmaro::bench
