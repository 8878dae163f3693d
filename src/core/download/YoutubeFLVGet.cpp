/*
 * Resolves a video id into a media stream address by one of three ways, each a fetch followed by
 * parsing of the answer. Get cancels any earlier resolution and starts the fetch for Method. The
 * shared downloader's answers go to AnswerArrived and its failures to FetchFailed, while the
 * player-configuration way uses a downloader of its own that ends the resolution on error. A
 * watch-page read without a token falls back to the information query, which is retried on a
 * timer. Every outcome goes through Finish and Later, and a generation counter drops reports
 * queued before a Cancel or a new Get.
 */
#include "core/download/YoutubeFLVGet.h"

#include "core/net/SingleDownloader.h"
#include "core/common/NameValueList.h"
#include "core/common/Regex.h"
#include "core/common/StringUtils.h"
#include "core/common/Trace.h"

#include <QTimer>

namespace velmaro {

namespace {
const QString KTraceTag = QStringLiteral("FLVGet");

// Group 1 of the first match; empty without a match or with a pattern that does not compile.
std::optional<QString> FirstGroup1(const QString &strPattern, const QString &strText)
{
    const TRegex regex(strPattern, TRegex::KNone);
    // The nullopt for a broken pattern lets the player-configuration way fall back to the whole
    // answer text.
    if (!regex.IsValid())
        return std::nullopt;
    return regex.FirstGroup1(strText);
}

QStringList Split(const QString &strText, const QString &strSeparator)
{
    QStringList pieces;
    SplitString(strText, strSeparator, pieces);
    return pieces;
}
} // namespace

TYoutubeFLVGet::TYoutubeFLVGet(QObject *parent)
    : QObject(parent)
    , YoutubeWatchURI(QStringLiteral("http://localhost/watch?v="))
    , YoutubeGetInfoURI(QStringLiteral("http://localhost/get_video_info?&video_id="))
    , YoutubeWatchPattern(QStringLiteral("swfHTML(.*)embed>\";"))
    , YoutubeWatchPattern2(QStringLiteral("\\'PLAYER_CONFIG\\': {(.*)}"))
    // The twenty values in their fixed order: the base address, then the named parameters.
    , FLVURLFormat(QStringLiteral("%s?algorithm=%s&burst=%s&cp=%s&expire=%s&factor=%s&fexp=%s"
                                  "&gcr=%s&id=%s&ip=%s&ipbits=%s&itag=%s&key=%s&ms=%s&mt=%s"
                                  "&mv=%s&signature=%s&sparams=%s&sver=%s&upn=%s"))
    , FYoutubeGetVideoURI(QStringLiteral("http://localhost/get_video?asv=3&video_id="))
    , FSD(std::make_unique<TSingleDownloader>())
    , FRetryTimer(new QTimer(this))
{
    // Both ways that use FSD land here; its failures go to FetchFailed, which chooses a retry or
    // the fallback by Method.
    connect(FSD.get(), &TSingleDownloader::OnDoneString, this,
            [this](QObject *, const QString &strResult) { AnswerArrived(strResult); });
    connect(FSD.get(), &TSingleDownloader::OnError, this, [this](QObject *) { FetchFailed(); });
    FRetryTimer->setSingleShot(true);
    // The timer is only started for a failed information query, so it always fetches the
    // information address again.
    connect(FRetryTimer, &QTimer::timeout, this, [this] { StartFetch(YoutubeGetInfoURI + YoutubeID); });
}

TYoutubeFLVGet::~TYoutubeFLVGet()
{
    Cancel();
}

void TYoutubeFLVGet::Later(std::function<void()> fn)
{
    // Run from the event loop, not inside a fetcher's own report, and only if nothing has
    // cancelled or restarted the resolution meanwhile.
    const quint64 generation = FGeneration;
    // The generation is captured when the call is queued; a Cancel, a Get or a delivered report in
    // between bumps FGeneration and the call does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)] {
            if (generation == FGeneration)
                fn();
        },
        Qt::QueuedConnection);
}

void TYoutubeFLVGet::Cancel()
{
    // Bumping the generation first turns every Later call already queued, a pending report
    // included, into a no-op.
    ++FGeneration;
    FBusy = false;
    FRetryTimer->stop();
    if (FSD)
        FSD->Abort();
    // A page fetch still running is let go of: it reports to nobody.
    if (FID) {
        FID->Abort();
        FID.reset();
    }
}

void TYoutubeFLVGet::Get()
{
    // The hook runs before the empty-id check, so it may set YoutubeID as well as load the
    // settings.
    if (OnBeforeGet)
        OnBeforeGet(this);
    if (YoutubeID.isEmpty())
        return;
    // Cancel drops the earlier resolution's fetches, retry and queued reports; FInfoFailures
    // restarts at zero so each resolution gets its own KInfoTries attempts.
    Cancel();
    FBusy = true;
    FInfoFailures = 0;
    switch (Method) {
    case KFromGetInfo:
        StartFetch(YoutubeGetInfoURI + YoutubeID);
        break;
    case KFromWatch2:
        StartPageFetch(YoutubeWatchURI + YoutubeID);
        break;
    case KFromWatch:
    // An unknown Method is treated as the watch page and stored back, so the checks on KFromWatch
    // in FetchFailed and AnswerArrived see it.
    default:
        Method = KFromWatch;
        StartFetch(YoutubeWatchURI + YoutubeID);
        break;
    }
}

void TYoutubeFLVGet::StartFetch(const QString &strURL)
{
    // One downloader serves every fetch but the page fetch, so the earlier request is aborted
    // before the address changes.
    FSD->Abort();
    FSD->SetURL(strURL);
    FSD->GetString();
}

void TYoutubeFLVGet::StartPageFetch(const QString &strURL)
{
    if (FID) {
        FID->Abort();
        FID.reset();
    }
    // A fresh downloader for each page fetch; its signals are connected here because the old one
    // was freed above.
    FID = std::make_unique<TSingleDownloader>();
    FID->SetURL(strURL);
    connect(FID.get(), &TSingleDownloader::OnDoneString, this,
            [this](QObject *, const QString &strResult) { AnswerArrived(strResult); });
    // A failed page fetch ends the resolution; nothing else would.
    connect(FID.get(), &TSingleDownloader::OnError, this, [this](QObject *) { Finish(false, QString()); });
    FID->GetString();
}

void TYoutubeFLVGet::AskInformation()
{
    Method = KFromGetInfo;
    StartFetch(YoutubeGetInfoURI + YoutubeID);
}

void TYoutubeFLVGet::FetchFailed()
{
    // A failure arriving after Cancel or Finish is ignored.
    if (!FBusy)
        return;
    if (Method == KFromWatch) {
        // The watch page could not be read: the information query is the fallback.
        Later([this] { AskInformation(); });
        return;
    }
    // A failing information query is asked again a few times with growing pauses, then the
    // resolution fails instead of asking forever.
    ++FInfoFailures;
    if (FInfoFailures >= KInfoTries) {
        TraceTag(KTraceTag, QStringLiteral("information query failed ") + YoutubeID);
        Finish(false, QString());
        return;
    }
    // The pause doubles per failure: 250 ms after the first, 500 ms after the second; the third
    // failure reaches KInfoTries and fails the resolution.
    FRetryTimer->start(KInfoRetryPauseMs << (FInfoFailures - 1));
}

void TYoutubeFLVGet::AnswerArrived(const QString &strText)
{
    // Cleared so that a parse which finds nothing leaves no address or lines from an earlier
    // answer.
    FYoutubeFLVURI.clear();
    FWorkList.clear();
    const TYoutubeFLVGetMethod method = Method;
    bool bTokenMissing = false;
    switch (method) {
    case KFromGetInfo: {
        ParseUrlParams(strText, FWorkList, true);
        const QString token = TNameValueList(FWorkList).Value(QStringLiteral("token"));
        bTokenMissing = token.isEmpty();
        UseToken(token);
        break;
    }
    case KFromWatch: {
        // The group is cut into lines at SplitStr, then ':' becomes '=' and quotes and spaces go,
        // so a fragment "t": "abc" becomes the line t=abc.
        QString work = FirstGroup1(YoutubeWatchPattern, strText).value_or(QString());
        if (!SplitStr.isEmpty())
            work.replace(SplitStr, QStringLiteral("\n"));
        work.replace(u':', u'=');
        work.remove(u'"');
        work.remove(u' ');
        FWorkList = work.split(u'\n');
        QString token = TNameValueList(FWorkList).Value(QStringLiteral("t"));
        if (NeedURLDecode)
            token = FormDecode(token).value_or(QString());
        // No token here is not yet a failure: the information query follows.
        if (!token.isEmpty())
            UseToken(token);
        break;
    }
    case KFromWatch2: {
        QString work = strText;
        if (const auto group = FirstGroup1(YoutubeWatchPattern2, strText))
            work = *group;
        work.replace(u'&', u'\n');
        FWorkList = work.split(u'\n');
        const TNameValueList values(FWorkList);
        static const QString names[] = {QStringLiteral("fmt_stream_map"), QStringLiteral("fmt_url_map"),
                                        QStringLiteral("url_encoded_fmt_stream_map")};
        // The names are tried in order and the first with a value is used; the break comes even
        // when that value fails to decode, so later names are not tried. The first two hold
        // pipe-separated maps, the third an encoded one.
        for (int i = 0; i < 3; ++i) {
            const QString value = values.Value(names[i]);
            if (value.isEmpty())
                continue;
            if (const auto decoded = FormDecode(value)) {
                if (i < 2)
                    ParseStreamMap(*decoded);
                else
                    ParseEncodedStreamMap(*decoded);
            }
            break;
        }
        break;
    }
    }

    if (!FYoutubeFLVURI.isEmpty()) {
        Finish(true, FYoutubeFLVURI);
        return;
    }
    // A watch-page read that found no address is not reported; the information query is scheduled
    // instead.
    if (Method == KFromWatch) {
        Later([this] { AskInformation(); });
        return;
    }
    // UseToken has reported the missing token already.
    if (!bTokenMissing || method != KFromGetInfo)
        Finish(false, FWorkList.join(QStringLiteral("\r\n")));
}

void TYoutubeFLVGet::UseToken(const QString &strToken)
{
    if (!strToken.isEmpty()) {
        // Example: id abc and token xyz give FYoutubeGetVideoURI followed by abc&t=xyz.
        FYoutubeFLVURI = FYoutubeGetVideoURI + YoutubeID + QStringLiteral("&t=") + strToken;
        return;
    }
    // Without a token the resolution fails with the parsed lines as its message; AnswerArrived
    // skips its own report in this case.
    Finish(false, FWorkList.join(QStringLiteral("\r\n")));
}

void TYoutubeFLVGet::Finish(bool bGotURI, const QString &strText)
{
    // A resolution reports once. The report is delivered from the event loop, so a handler
    // may free the resolver.
    FBusy = false;
    FRetryTimer->stop();
    // The bump inside the callback drops any other queued call of this resolution, so at most one
    // report is delivered.
    Later([this, bGotURI, strText] {
        ++FGeneration;
        if (bGotURI) {
            if (OnURIGot)
                OnURIGot(strText, -1);
        } else if (OnBadResponse) {
            OnBadResponse(strText);
        }
    });
}

void TYoutubeFLVGet::ParseStreamMap(const QString &strMap)
{
    bool bFirst = true;
    // Example: "34|a,5|b,18|c" takes a first, skips b (5 is not above 5) and ends with c: the last
    // piece numbered above 5 wins, else the first piece.
    for (const QString &piece : Split(strMap, QStringLiteral(","))) {
        const QStringList parts = Split(piece, QStringLiteral("|"));
        // A piece without '|' is skipped and does not count as the first.
        if (parts.size() < 2)
            continue;
        if (bFirst) {
            FYoutubeFLVURI = parts.at(1);
            bFirst = false;
        } else if (SafeStrToInt(parts.at(0), 0) > 5) {
            FYoutubeFLVURI = parts.at(1);
        }
    }
}

void TYoutubeFLVGet::ParseEncodedStreamMap(const QString &strMap)
{
    QString chosen;
    for (const QString &piece : Split(strMap, QStringLiteral(","))) {
        // The last piece naming both x-flv and itag=5 wins, form-decoded as a whole.
        if (piece.contains(QStringLiteral("x-flv")) && piece.contains(QStringLiteral("itag=5"))) {
            if (const auto decoded = FormDecode(piece))
                chosen = *decoded;
        }
    }
    if (chosen.isEmpty())
        return;

    QStringList head = Split(chosen, QStringLiteral("?"));
    if (!head.isEmpty())
        SplitString(head.first(), QStringLiteral("&"), head);
    // Parameters come from the text after the first '?'; without one every value but url is empty.
    const qsizetype q = chosen.indexOf(u'?');
    const QString query = q < 0 ? QString() : chosen.mid(q + 1);
    const TNameValueList params(Split(query, QStringLiteral("&")));

    QStringList values;
    // Twenty values in the default template's order: url, then nineteen parameters, where the
    // answer's sig fills the signature slot.
    values << TNameValueList(head).Value(QStringLiteral("url"));
    static const char *const names[] = {"algorithm", "burst", "cp", "expire", "factor", "fexp",
                                        "gcr", "id", "ip", "ipbits", "itag", "key", "ms", "mt",
                                        "mv", "sig", "sparams", "sver", "upn"};
    for (const char *name : names) {
        const QString strName = QString::fromLatin1(name);
        QString value = params.Value(strName);
        // These two are form-encoded again after the decode of the whole piece above.
        if (strName == QStringLiteral("fexp") || strName == QStringLiteral("sparams"))
            value = FormEncode(value);
        values << value;
    }

    // Each "%s" of the template takes the next value; a template asking for more values than
    // there are gives no address rather than a half-filled one.
    QString result;
    qsizetype next = 0;
    qsizetype pos = 0;
    while (true) {
        // Example: template "%s?id=%s" with values u, v, w gives "u?id=v"; values beyond the last
        // %s are ignored.
        const qsizetype at = FLVURLFormat.indexOf(QStringLiteral("%s"), pos);
        if (at < 0)
            break;
        // Returning here leaves FYoutubeFLVURI as it was, which AnswerArrived has cleared
        // beforehand.
        if (next >= values.size())
            return;
        result += FLVURLFormat.mid(pos, at - pos);
        result += values.at(next++);
        pos = at + 2;
    }
    result += FLVURLFormat.mid(pos);
    FYoutubeFLVURI = result;
}

void LoadFLVGetSettings(TYoutubeFLVGet &resolver, const std::function<QString(const QString &)> &setting)
{
    const auto text = [&setting](const char *name) { return setting(QString::fromLatin1(name)); };
    resolver.YoutubeWatchPattern = text("WatchPattern");
    resolver.YoutubeWatchPattern2 = text("WatchPattern2");
    resolver.SplitStr = text("FLVSplitStr");
    // Any nonzero number turns decoding on; a missing key reads as 0.
    resolver.NeedURLDecode = SafeStrToInt(text("FLVNeedDecode"), 0) != 0;
    resolver.SetYoutubeGetVideoURI(text("FLVGetVideoURI"));
    resolver.YoutubeWatchURI = text("WatchURL");
    resolver.YoutubeGetInfoURI = text("GetInfoURL");
    const int method = SafeStrToInt(text("GetMethod"), 0);
    // A number outside the three ways would ask nobody; it reads as the first way.
    resolver.Method = (method >= KFromGetInfo && method <= KFromWatch2) ? TYoutubeFLVGetMethod(method) : KFromGetInfo;
    resolver.FLVURLFormat = text("FLVURLFormat");
}

} // namespace velmaro
