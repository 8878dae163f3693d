/*
 * Turns a result entry's video id and title into the badge markup for a result page. The
 * constructor fills the list filter and escapes the three badge texts once. Lookup checks the
 * library by id, then the task list (filter, then hash set), then the library by title, and Html
 * renders the kind it finds. MakeBadgeMaker refreshes the library and wraps one shared TSongBadges
 * in the returned function, so every copy of the maker shares that state.
 */
#include "core/browse/SongBadges.h"

#include "core/browse/PatternSettings.h"
#include "core/common/StringUtils.h"
#include "core/song/SongLibrary.h"

#include <memory>

namespace velmaro {

TSongBadges::TSongBadges(TSongLibrary &library, QSet<QString> listIds, TTextLookup appText)
    : FLibrary(library)
    , FListIds(std::move(listIds))
    , FAppText(std::move(appText))
{
    // The filter is sized to the set before it is filled. Lookup asks the filter first and
    // confirms with FListIds, so a filter answer alone never produces a badge.
    FListFilter.Reset(FListIds.size());
    for (const QString &id : std::as_const(FListIds))
        FListFilter.Insert(id);
    // Looked up once per page, not once per entry.
    FInListText = EscapeHtmlText(Text(QStringLiteral("Badge.InList")));
    FDownloadedText = EscapeHtmlText(Text(QStringLiteral("Badge.Downloaded")));
    FMaybeText = EscapeHtmlText(Text(QStringLiteral("Badge.MaybeDownloaded")));
}

TSongBadge TSongBadges::Lookup(const QString &strVideoId, const QString &strTitle)
{
    // The library match by id is checked before the list, so a video already made shows Downloaded
    // even when it is queued again.
    if (const auto song = FLibrary.FindById(strVideoId))
        return {ESongBadge::KDownloaded, song->Path};
    // An empty id never counts as listed, and the filter check comes before the hash lookup.
    if (!strVideoId.isEmpty() && FListFilter.MayHold(strVideoId) && FListIds.contains(strVideoId))
        return {ESongBadge::KInList, QString()};
    // Last choice, reached only when the id itself is neither in the library nor in the list.
    if (const auto song = FLibrary.FindBySong(QString(), strTitle, strVideoId, FKey))
        return {ESongBadge::KMaybeDownloaded, song->Path};
    return {};
}

QString TSongBadges::Html(const QString &strVideoId, const QString &strTitle)
{
    const TSongBadge badge = Lookup(strVideoId, strTitle);
    switch (badge.Kind) {
    case ESongBadge::KNone:
        return {};
    case ESongBadge::KInList:
        // %1 is used twice: the escaped text serves as both the accessible label and the visible
        // text node.
        return QStringLiteral("<span class=\"badge badge-list\" role=\"note\" aria-label=\"%1\">%1</span>")
            .arg(FInListText);
    case ESongBadge::KDownloaded: {
        // The link names the video, not the path: a page can only ask for the folder of a
        // song the library holds.
        const QString path = EscapeHtmlText(badge.Path);
        // The id is form-encoded for the query and then escaped for the attribute, because the
        // parameters are already separated by an escaped "&amp;".
        return QStringLiteral("<a class=\"badge badge-done\" href=\"zoz:ACTION=ShowSong&amp;ID=%1\" "
                              "title=\"%2\" aria-label=\"%3: %2\">%3</a>")
            .arg(EscapeHtmlText(FormEncode(strVideoId)), path, FDownloadedText);
    }
    case ESongBadge::KMaybeDownloaded: {
        const QString path = EscapeHtmlText(badge.Path);
        return QStringLiteral("<span class=\"badge badge-maybe\" role=\"note\" title=\"%1\" aria-label=\"%2: %1\">%2</span>")
            .arg(path, FMaybeText);
    }
    }
    // Reached only when Kind holds a value outside the enum.
    return {};
}

TBadgeMaker MakeBadgeMaker(TSongLibrary &library, QSet<QString> listIds, TTextLookup appText)
{
    // Refreshed before the badges are built, so every lookup for this page sees the current index.
    library.Refresh();
    auto badges = std::make_shared<TSongBadges>(library, std::move(listIds), std::move(appText));
    // The shared_ptr keeps the single TSongBadges alive for as long as any copy of the maker
    // exists.
    return [badges](const QString &strVideoId, const QString &strTitle) { return badges->Html(strVideoId, strTitle); };
}

} // namespace velmaro
