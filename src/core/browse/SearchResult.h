#pragma once

#include "core/browse/PatternSettings.h"
#include "core/common/NameValueList.h"
#include "core/common/Regex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The list of one search: its request values, the song entries cut out of the result page
// and the page links. It answers by name like the name=value list it stands for ("ID3",
// "TITLE3", "PAGE0", "VCOUNT", "SearchKeyURL" ...), but keeps the entries in a table so a
// page of hundreds of entries is read and rendered without searching lines.
namespace velmaro {

struct TSearchEntry {
    // Fields are filled in this order; a field that did not match ends the entry, so a
    // later field is only set when the earlier ones are.
    std::optional<QString> Id;
    std::optional<QString> Title;       // plain text: tags dropped, references decoded
    std::optional<QString> Duration;    // as shown (plain text), usually minutes:seconds
    std::optional<QString> Popularity;  // "10".."100", or "4.d" when no view count matched
    // The video's picture: an absolute http(s) address, resolved against the result page;
    // empty when the site shows none (or no thumbnail pattern is set).
    QString Thumbnail = QString();
};

class TSearchResult {
public:
    // Fills the request values (the service parameters, the full search address without
    // its page parameter, Page and SearchKey) and forgets any earlier entries.
    void StartRequest(const TNameValueList &mdInfo, const QString &strKeyword, int iPage);

    // Address of the result page: SearchKeyURL, "&page=" and the page number.
    QString RequestUrl() const;
    int Page() const;
    QString SearchKey() const;

    const TNameValueList &RequestValues() const { return FRequest; }
    QList<TSearchEntry> &Entries() { return FEntries; }
    const QList<TSearchEntry> &Entries() const { return FEntries; }
    QStringList &PageLinks() { return FPageLinks; }
    const QStringList &PageLinks() const { return FPageLinks; }

    // Entries the result page shows: entry 0, 1, ... up to the first one without an id.
    int ShownCount() const;
    void SetVCount(int iCount) { FVCount = iCount; }
    std::optional<int> VCount() const { return FVCount; }

    // Value of a line by name, without regard to case; empty when there is none.
    QString Value(const QString &strName) const;
    bool HasValue(const QString &strName) const;
    // The whole list as name=value lines, in the order the lines were added.
    QStringList Lines() const;

    void Clear();

private:
    std::optional<QString> NumberedValue(const QString &strName) const;

    TNameValueList FRequest;
    QList<TSearchEntry> FEntries;
    QStringList FPageLinks;
    std::optional<int> FVCount;
};

// The search patterns, compiled once for one page.
class TSearchPatterns {
public:
    explicit TSearchPatterns(const TSettingLookup &settings);

    // The first setting among the entry patterns that cannot be used (nothing is extracted
    // then), and the error of the page-link pattern (entries are still extracted).
    const std::optional<TPatternError> &EntryError() const { return FEntryError; }
    const std::optional<TPatternError> &PagesError() const { return FPagesError; }

    TRegex Entry, Id, Title, Duration, Popularity, Pages;
    // Pattern.thumbnail: optional; without it (or when it cannot be used) songs get no cover.
    std::optional<TRegex> Thumbnail;

private:
    std::optional<TPatternError> FEntryError;
    std::optional<TPatternError> FPagesError;
};

// Source of the one random digit of a popularity that has no view count (0 to 8).
using TRandomDigit = std::function<int()>;

// A result page keeps at most this many entries (and page links).
inline constexpr int KMaxSearchEntries = 1000;

// Cuts the page into entries and page links and appends them to result (at most
// KMaxSearchEntries of each; texts as plain text). Returns the first
// pattern error; whatever was found before it stays in result.
std::optional<TPatternError> ExtractSearchPage(const QString &strPage,
                                               const TSearchPatterns &patterns,
                                               TSearchResult &result,
                                               const TRandomDigit &randomDigit = {});

// floor(3 * log2(count)) kept within 10..100; 0 (or less) gives 10.
int PopularityFromCount(qint64 iCount);
// The popularity of a view-count text such as "1,234 567" (commas and spaces dropped;
// unreadable text counts 0).
QString PopularityFromViews(const QString &strViews);

// Seconds of a playing-time text ("3:45" gives "225", "1:02:03" gives "3723", "5" counts
// as minutes; markup around it is dropped); an empty text gives an empty result.
QString GetRuntimeLong(const QString &aRuntime);

// The address a thumbnail pattern cut out of a page (site text: character references are
// decoded) resolved against the page's address; empty unless the result is http or https
// with a host.
QString ResolveThumbnailUrl(const QString &strSiteText, const QString &strPageUrl);

// The thumbnail of entry iEntry of the result when that entry is the video strId (a link of
// an older page may name an entry that has changed since); empty otherwise.
QString EntryThumbnail(const TSearchResult &result, int iEntry, const QString &strId);

// The link form of a title: tags removed, form-encoded, every "%" written as "%25", so
// that decoding it twice gives the title back.
QString GetTitleURL(const QString &strTitle);

} // namespace velmaro
