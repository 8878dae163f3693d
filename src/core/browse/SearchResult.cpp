#include "core/browse/SearchResult.h"

#include "core/common/SiteText.h"
#include "core/common/Trace.h"
#include "core/common/StringUtils.h"

#include <QRandomGenerator>
#include <QUrl>

#include <cmath>

namespace velmaro {

namespace {

const QString KSearchKeyURL = QStringLiteral("SearchKeyURL");
const QString KPage = QStringLiteral("Page");
const QString KSearchKey = QStringLiteral("SearchKey");

enum class ENumbered { KId, KTitle, KDuration, KPopularity, KPage, KThumb };

struct TPrefix {
    QLatin1StringView Text;
    ENumbered Kind;
};

const TPrefix KPrefixes[] = {
    {QLatin1StringView("ID"), ENumbered::KId},
    {QLatin1StringView("TITLE"), ENumbered::KTitle},
    {QLatin1StringView("DURATION"), ENumbered::KDuration},
    {QLatin1StringView("POPULARITY"), ENumbered::KPopularity},
    {QLatin1StringView("PAGE"), ENumbered::KPage},
    {QLatin1StringView("THUMB"), ENumbered::KThumb},
};

// The number after a prefix as the lines write it: decimal, no sign, no leading zero.
std::optional<int> ParseIndex(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    if (digits.size() > 1 && digits.front() == u'0')
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

int DefaultRandomDigit() { return int(QRandomGenerator::global()->bounded(9)); }

// Group 1 of the first match of regex in the entry. The entry is a raw view into the page,
// valid UTF-8 as the page is, since a group starts and ends on whole characters.
std::optional<QString> EntryField(const TRegex &regex, const QByteArray &entry)
{
    return regex.FirstGroup1Utf8(entry, true);
}

} // namespace

void TSearchResult::StartRequest(const TNameValueList &mdInfo, const QString &strKeyword, int iPage)
{
    Clear();
    FRequest = mdInfo;
    FRequest.SetValue(KSearchKeyURL, FRequest.Value(KSearchKeyURL) + FormEncode(strKeyword));
    FRequest.SetValue(KPage, QString::number(iPage <= 0 ? 1 : iPage));
    FRequest.SetValue(KSearchKey, strKeyword);
}

QString TSearchResult::RequestUrl() const
{
    return FRequest.Value(KSearchKeyURL) + QStringLiteral("&page=") + FRequest.Value(KPage);
}

int TSearchResult::Page() const { return SafeStrToInt(FRequest.Value(KPage), 1); }

QString TSearchResult::SearchKey() const { return FRequest.Value(KSearchKey); }

int TSearchResult::ShownCount() const
{
    int count = 0;
    while (count < FEntries.size() && FEntries.at(count).Id)
        ++count;
    return count;
}

void TSearchResult::Clear()
{
    FRequest.Clear();
    FEntries.clear();
    FPageLinks.clear();
    FVCount.reset();
}

std::optional<QString> TSearchResult::NumberedValue(const QString &strName) const
{
    if (FVCount && strName.compare(QLatin1StringView("VCOUNT"), Qt::CaseInsensitive) == 0)
        return QString::number(*FVCount);
    for (const TPrefix &prefix : KPrefixes) {
        if (!strName.startsWith(prefix.Text, Qt::CaseInsensitive))
            continue;
        const std::optional<int> index = ParseIndex(QStringView(strName).mid(prefix.Text.size()));
        if (!index)
            continue;
        if (prefix.Kind == ENumbered::KPage) {
            if (*index < FPageLinks.size())
                return FPageLinks.at(*index);
            return std::nullopt;
        }
        if (*index >= FEntries.size())
            return std::nullopt;
        const TSearchEntry &entry = FEntries.at(*index);
        switch (prefix.Kind) {
        case ENumbered::KId: return entry.Id;
        case ENumbered::KTitle: return entry.Title;
        case ENumbered::KDuration: return entry.Duration;
        case ENumbered::KPopularity: return entry.Popularity;
        case ENumbered::KThumb:
            if (entry.Thumbnail.isEmpty())
                return std::nullopt;
            return entry.Thumbnail;
        case ENumbered::KPage: break;
        }
    }
    return std::nullopt;
}

QString TSearchResult::Value(const QString &strName) const
{
    if (FRequest.IndexOfName(strName) >= 0)
        return FRequest.Value(strName);
    return NumberedValue(strName).value_or(QString());
}

bool TSearchResult::HasValue(const QString &strName) const
{
    return FRequest.IndexOfName(strName) >= 0 || NumberedValue(strName).has_value();
}

QStringList TSearchResult::Lines() const
{
    QStringList lines = FRequest.Lines();
    for (int n = 0; n < FEntries.size(); ++n) {
        const TSearchEntry &entry = FEntries.at(n);
        const QString number = QString::number(n);
        // Every field that matched is a line, even when its text is empty: the lines are
        // added, not set by name.
        auto add = [&](const char *prefix, const std::optional<QString> &value) {
            if (value)
                lines.append(QLatin1StringView(prefix) + number + u'=' + *value);
        };
        add("ID", entry.Id);
        add("TITLE", entry.Title);
        add("DURATION", entry.Duration);
        add("POPULARITY", entry.Popularity);
        if (!entry.Thumbnail.isEmpty())
            add("THUMB", entry.Thumbnail);
    }
    for (int k = 0; k < FPageLinks.size(); ++k)
        lines.append(QStringLiteral("PAGE") + QString::number(k) + u'=' + FPageLinks.at(k));
    if (FVCount)
        lines.append(QStringLiteral("VCOUNT=") + QString::number(*FVCount));
    return lines;
}

TSearchPatterns::TSearchPatterns(const TSettingLookup &settings)
{
    const struct {
        const char *Name;
        int Options;
        TRegex *Target;
    } entryPatterns[] = {
        {"Pattern.entry", KPagePatternOptions, &Entry},
        {"Pattern.id", TRegex::KNone, &Id},
        {"Pattern.title", TRegex::KNone, &Title},
        {"Pattern.duration", TRegex::KNone, &Duration},
        {"Pattern.popularity2", TRegex::KNone, &Popularity},
    };
    for (const auto &pattern : entryPatterns) {
        FEntryError = CompilePatternSetting(settings, QString::fromLatin1(pattern.Name),
                                            pattern.Options, *pattern.Target);
        if (FEntryError)
            break;
    }
    FPagesError = CompilePatternSetting(settings, QStringLiteral("Pattern.pages"),
                                        KPagePatternOptions, Pages);
    const QString thumbnail = QStringLiteral("Pattern.thumbnail");
    if (settings && !settings(thumbnail).isEmpty()) {
        TRegex regex;
        if (const std::optional<TPatternError> error = CompilePatternSetting(settings, thumbnail, TRegex::KNone, regex))
            TraceTag(QStringLiteral("Search"), error->Message());
        else
            Thumbnail = std::move(regex);
    }
}

int PopularityFromCount(qint64 iCount)
{
    if (iCount <= 0)
        return 10;
    const double value = std::floor(3.0 * std::log2(double(iCount)));
    if (value < 10)
        return 10;
    if (value > 100)
        return 100;
    return int(value);
}

QString PopularityFromViews(const QString &strViews)
{
    QString digits = strViews;
    digits.remove(u',');
    digits.remove(u' ');
    bool ok = false;
    // 64 bits: view counts pass two thousand million.
    qint64 count = digits.toLongLong(&ok);
    if (!ok)
        count = 0;
    return QString::number(PopularityFromCount(count));
}

std::optional<TPatternError> ExtractSearchPage(const QString &strPage,
                                               const TSearchPatterns &patterns,
                                               TSearchResult &result,
                                               const TRandomDigit &randomDigit)
{
    if (patterns.EntryError())
        return patterns.EntryError();
    const QByteArray page = strPage.toUtf8();
    QList<TSearchEntry> &entries = result.Entries();
    const QString pageUrl = result.RequestUrl();

    TRegex::TMatch match;
    qsizetype start = 0;
    // The UTF-8 form of a QString is always valid: no check needed.
    // A page of a hostile site may hold any number of entries; the page keeps a bounded
    // number.
    while (entries.size() < KMaxSearchEntries && start <= page.size()
           && patterns.Entry.MatchAt(page, start, match, true)) {
        start = TRegex::NextStart(page, match);
        TSearchEntry entry;
        if (match.Group1Start >= 0) {
            // A view into the page: the entry's own patterns see only its text.
            const QByteArray text = QByteArray::fromRawData(page.constData() + match.Group1Start,
                                                            match.Group1End - match.Group1Start);
            entry.Id = EntryField(patterns.Id, text);
            if (entry.Id)
                entry.Title = EntryField(patterns.Title, text);
            // The site's texts become plain text here, once: every later use (page, link,
            // file name, tags, terminal) takes them as text.
            if (entry.Title) {
                entry.Title = PlainSiteText(*entry.Title);
                entry.Duration = EntryField(patterns.Duration, text);
            }
            if (entry.Duration)
                entry.Duration = PlainSiteText(*entry.Duration);
            if (entry.Id && patterns.Thumbnail) {
                if (const std::optional<QString> thumb = EntryField(*patterns.Thumbnail, text))
                    entry.Thumbnail = ResolveThumbnailUrl(*thumb, pageUrl);
            }
            if (entry.Duration) {
                const std::optional<QString> views = EntryField(patterns.Popularity, text);
                if (views) {
                    entry.Popularity = PopularityFromViews(*views);
                } else {
                    const int digit = randomDigit ? randomDigit() : DefaultRandomDigit();
                    entry.Popularity = QStringLiteral("4.") + QString::number(qBound(0, digit, 8));
                }
            }
        }
        entries.append(std::move(entry));
    }

    if (patterns.PagesError())
        return patterns.PagesError();
    QStringList links = patterns.Pages.AllGroup1Utf8(page, true, KMaxSearchEntries);
    for (QString &link : links)
        link = PlainSiteText(link);
    result.PageLinks().append(links);
    return std::nullopt;
}

QString GetRuntimeLong(const QString &aRuntime)
{
    if (aRuntime.isEmpty())
        return QString();
    QStringView text(aRuntime);
    const qsizetype close = text.indexOf(u'>');
    if (close >= 0)
        text = text.mid(close + 1);
    const qsizetype open = text.indexOf(u'<');
    if (open >= 0)
        text = text.left(open);
    const QList<QStringView> fields = text.split(u':');
    constexpr qint64 KMaxField = qint64(1) << 24;
    auto field = [&](qsizetype i) -> qint64 {
        bool ok = false;
        const qint64 value = fields.at(i).trimmed().toLongLong(&ok);
        // Bounded so that an absurd field cannot overflow the sum.
        return ok && value > -KMaxField && value < KMaxField ? value : 0;
    };
    // One field counts as minutes; "m:ss" as minutes and seconds. A longer time such as
    // "1:02:03" is hours, minutes and seconds: reading only its first two fields would
    // make a one-hour video 62 seconds long and cut its conversion short.
    if (fields.size() == 1)
        return QString::number(60 * field(0));
    qint64 seconds = 0;
    for (qsizetype i = qMax<qsizetype>(0, fields.size() - 3); i < fields.size(); ++i)
        seconds = seconds * 60 + field(i);
    return QString::number(seconds);
}

QString ResolveThumbnailUrl(const QString &strSiteText, const QString &strPageUrl)
{
    const QString text = PlainSiteText(strSiteText).trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl url = QUrl(strPageUrl).resolved(QUrl(text));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty())
        return QString();
    // Fully encoded: no blank, quote or angle bracket is left to end an attribute or a line.
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

QString EntryThumbnail(const TSearchResult &result, int iEntry, const QString &strId)
{
    const QList<TSearchEntry> &entries = result.Entries();
    if (iEntry < 0 || iEntry >= entries.size() || entries.at(iEntry).Id != strId)
        return QString();
    return entries.at(iEntry).Thumbnail;
}

QString GetTitleURL(const QString &strTitle)
{
    // One compiled expression per thread: a TRegex must not be matched by two at once.
    thread_local const TRegex tags(QStringLiteral("<(\\S*?)[^>]*>"), TRegex::KNone);
    // Without a "<" there is no tag to remove.
    QString encoded = FormEncode(strTitle.contains(u'<') ? tags.RemoveAll(strTitle) : strTitle);
    encoded.replace(u'%', QStringLiteral("%25"));
    return encoded;
}

} // namespace velmaro
