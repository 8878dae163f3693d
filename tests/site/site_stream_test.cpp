// Watch page, information query, tokens and streams: the ways the stream resolver asks for a
// stream address, each followed to real audio.
#include "SiteTestKit.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmaro::test;

namespace {

// name=value lines as the resolver makes them from a matched text.
QMap<QString, QString> NameValues(const QStringList &lines)
{
    // Each line is split at its first '=', so "t=a=b" gives t = "a=b". Lines with no '=' or with
    // '=' first are skipped, and when a name repeats, the first value is kept.
    QMap<QString, QString> map;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !map.contains(line.left(eq)))
            map.insert(line.left(eq), line.mid(eq + 1));
    }
    return map;
}

// The token of a watch page read as the watch-page method reads it.
QString WatchToken(const QString &page, const QString &pattern, const QString &split, bool decode)
{
    // Each separator becomes a line break, colons become '=', and quotes and spaces are dropped.
    // With "," as separator, "t": "x", "l": "5" becomes the lines t=x and l=5. The token is the
    // value of t, and it is empty when no t line is found.
    QString text = MatchFirst(pattern, page);
    text.replace(split, QStringLiteral("\n")).replace(u':', u'=').remove(u'"').remove(u' ');
    const QString t = NameValues(text.split(u'\n')).value(QStringLiteral("t"));
    return decode ? FormDecode(t) : t;
}

// The stream address of a watch page read as the player-configuration method reads it.
QString PlayerConfigStream(const QString &page, const QString &pattern, const QString &urlFormat)
{
    // When the pattern does not match, the whole page is parsed. When it matches, only the
    // captured group is parsed, even if that group is empty.
    QString text = page;
    const QString group = MatchFirst(pattern, page);
    if (!group.isNull())
        text = group;
    const QMap<QString, QString> v = NameValues(text.split(u'&'));
    // fmt_stream_map is tried before fmt_url_map. The first non-empty one decides the result, even
    // when none of its entries has two parts and the result is empty.
    for (const QString &name : {QStringLiteral("fmt_stream_map"), QStringLiteral("fmt_url_map")}) {
        if (v.value(name).isEmpty())
            continue;
        QString best;
        bool first = true;
        // Entries are comma-separated "number|address" pairs. The first entry with two parts is
        // taken, then replaced by each later entry whose number is above 5: "5|a,34|b,5|c" gives
        // a, then b, and b stays because 5 is not above 5. A number that does not parse counts as
        // 0.
        for (const QString &piece : FormDecode(v.value(name)).split(u',')) {
            const QStringList parts = piece.split(u'|');
            if (parts.size() < 2)
                continue;
            if (first || parts[0].toInt() > 5)
                best = parts[1];
            first = false;
        }
        return best;
    }
    // This is the fallback field. Among its decoded pieces, the last one holding both "x-flv" and
    // "itag=5" is kept and decoded once more.
    const QString map = v.value(QStringLiteral("url_encoded_fmt_stream_map"));
    if (map.isEmpty())
        return {};
    QString p;
    for (const QString &piece : FormDecode(map).split(u','))
        if (piece.contains(QStringLiteral("x-flv")) && piece.contains(QStringLiteral("itag=5")))
            p = FormDecode(piece);
    if (p.isEmpty())
        return {};
    // The address itself sits before the first '?', so that part is also split at '&' to find its
    // "url=" field. The query parameters are read from everything after the first '?'.
    QStringList head = p.split(u'?');
    head += head.first().split(u'&');
    const QMap<QString, QString> params = NameValues(p.section(u'?', 1).split(u'&'));
    QStringList values = {NameValues(head).value(QStringLiteral("url"))};
    // Nineteen parameters are taken in this fixed order after the address. A parameter the piece
    // lacks becomes an empty string, and only fexp and sparams are form-encoded again.
    for (const char *name : {"algorithm", "burst", "cp", "expire", "factor", "fexp", "gcr", "id", "ip", "ipbits", "itag",
                             "key", "ms", "mt", "mv", "sig", "sparams", "sver", "upn"}) {
        const QString value = params.value(QLatin1String(name));
        values.append(qstrcmp(name, "fexp") == 0 || qstrcmp(name, "sparams") == 0 ? FormEncode(value) : value);
    }
    // Each "%s" of the format is filled from the left with the next value, first the address, then
    // the parameters. Values beyond the last "%s" are dropped, and "%s" left over when values run
    // out stays in place.
    QString out = urlFormat;
    for (const QString &value : values) {
        const qsizetype at = out.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        out.replace(at, 2, value);
    }
    return out;
}

// Gives the codec ffprobe must report for a clip name. A name not in the table gives an empty
// string.
QString CodecOfClip(const QString &clip)
{
    static const QMap<QString, QString> codecs = {{QStringLiteral("c1"), QStringLiteral("aac")},  {QStringLiteral("c2"), QStringLiteral("opus")},
                                                  {QStringLiteral("c3"), QStringLiteral("mp3")},  {QStringLiteral("c4"), QStringLiteral("aac")},
                                                  {QStringLiteral("c5"), QStringLiteral("opus")}, {QStringLiteral("c6"), QStringLiteral("aac")}};
    return codecs.value(clip);
}

} // namespace

// Stream tests against the site of SiteKitSuite, reached through its Get, Address and FSite
// helpers.
class SiteStreams : public SiteKitSuite {
protected:
    // Fetches a stream address completely and checks its length; returns the body.
    static QByteArray FetchStream(const QString &url)
    {
        // These are EXPECT checks, not ASSERT, so a failed check is recorded and the body is still
        // returned. The server must close the connection, and the body length must equal
        // Content-Length, which catches a cut-off stream.
        const RawReply r = Get(url);
        EXPECT_EQ(r.FStatus, 200) << url.toStdString();
        EXPECT_TRUE(r.FClosedByServer);
        EXPECT_EQ(r.ContentLength(), r.FBody.size()) << url.toStdString();
        return r.FBody;
    }
    static QString Token(const QString &id)
    {
        // The song id is appended to the information-query address, and the "token" field of the
        // name=value reply is returned. It is empty for an id with no token.
        const RawReply r = Get(Address(QStringLiteral("GetInfoURL")) + id);
        return NameValues(QString::fromUtf8(r.FBody).split(u'&')).value(QStringLiteral("token"));
    }
};

TEST_F(SiteStreams, InformationQueryAnswersTokenAndStatus)
{
    const SiteSong song = ReadSiteCatalog().value(3);
    const RawReply r = Get(Address(QStringLiteral("GetInfoURL")) + song.FId);
    ASSERT_EQ(r.FStatus, 200);
    const QString body = QString::fromUtf8(r.FBody);
    // The token must open the reply, not merely appear somewhere in it.
    EXPECT_TRUE(body.startsWith(QStringLiteral("token="))) << body.toStdString();
    const auto v = NameValues(body.split(u'&'));
    EXPECT_FALSE(v.value(QStringLiteral("token")).isEmpty());
    EXPECT_EQ(v.value(QStringLiteral("status")), QStringLiteral("ok"));
    // The title arrives form-encoded and must decode to the catalog's video title.
    EXPECT_EQ(FormDecode(v.value(QStringLiteral("title"))), song.VideoTitle());

    // An unknown id is answered with status=fail and no token field.
    const auto unknown = NameValues(QString::fromUtf8(Get(Address(QStringLiteral("GetInfoURL")) + QStringLiteral("nope")).FBody).split(u'&'));
    EXPECT_EQ(unknown.value(QStringLiteral("status")), QStringLiteral("fail"));
    EXPECT_FALSE(unknown.contains(QStringLiteral("token")));
}

// Each way of asking gives an address that streams the song's media.
TEST_F(SiteStreams, EveryResolverMethodLeadsToTheStream)
{
    const auto s = ShippedSettings();
    const QList<SiteSong> songs = ReadSiteCatalog();
    const SiteSong song = songs.value(7);
    // Every token-based case appends this token, or the one read from the watch page, so an empty
    // one would make every case fail for the same reason.
    const QString token = Token(song.FId);
    ASSERT_FALSE(token.isEmpty());
    const QString watch = QString::fromUtf8(Get(Address(QStringLiteral("WatchURL")) + song.FId).FBody);
    // Requests the watch page with a map parameter, which selects the player-configuration field
    // the page carries ("encoded", "stream" or "none").
    auto watchWith = [&](const QString &map) {
        return QString::fromUtf8(Get(FSite->Url(QStringLiteral("/watch?map=%1&v=%2").arg(map, song.FId))).FBody);
    };
    const QString viaToken = Address(QStringLiteral("FLVGetVideoURI")) + song.FId + QStringLiteral("&t=");
    struct Case {
        const char *name;
        QString address;
    };
    // There are seven cases: two read the token from the watch page, one from the information
    // query, and four build the address from the player configuration. They use the shipped
    // settings and the built-in pattern and separator.
    const Case cases[] = {
        {"watch page, shipped pattern",
         viaToken + WatchToken(watch, s.value(QStringLiteral("WatchPattern")), s.value(QStringLiteral("FLVSplitStr")), true)},
        {"watch page, built-in pattern and separator",
         viaToken + WatchToken(watch, QStringLiteral("swfHTML(.*)embed>\";"), QStringLiteral("&"), false)},
        {"information query", viaToken + token},
        {"player configuration, fmt_url_map",
         PlayerConfigStream(watch, s.value(QStringLiteral("WatchPattern2")), s.value(QStringLiteral("FLVURLFormat")))},
        {"player configuration, built-in pattern",
         PlayerConfigStream(watch, QStringLiteral("\\'PLAYER_CONFIG\\': {(.*)}"), s.value(QStringLiteral("FLVURLFormat")))},
        {"player configuration, url_encoded_fmt_stream_map",
         PlayerConfigStream(watchWith(QStringLiteral("encoded")), s.value(QStringLiteral("WatchPattern2")),
                            s.value(QStringLiteral("FLVURLFormat")))},
        {"player configuration, fmt_stream_map",
         PlayerConfigStream(watchWith(QStringLiteral("stream")), s.value(QStringLiteral("WatchPattern2")),
                            s.value(QStringLiteral("FLVURLFormat")))},
    };
    // The first body becomes the reference, so every later method must return exactly the same
    // bytes.
    QByteArray reference;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every address must point at the local site's base URL. ASSERT stops the test at the
        // first address that does not.
        ASSERT_TRUE(c.address.startsWith(FSite->BaseUrl())) << c.address.toStdString();
        const QByteArray body = FetchStream(c.address);
        ASSERT_FALSE(body.isEmpty());
        if (reference.isEmpty())
            reference = body;
        EXPECT_TRUE(body == reference) << "every way gives the same media";
    }
    // A page carrying none of the three map fields must yield no address at all.
    EXPECT_TRUE(PlayerConfigStream(watchWith(QStringLiteral("none")), s.value(QStringLiteral("WatchPattern2")),
                                   s.value(QStringLiteral("FLVURLFormat")))
                    .isEmpty());
}

// Checks the address with a token, with the token's last character cut off, and with another
// song's token. The token also doubles as the sig of the playback address. An unknown id gives 404
// even with a valid token.
TEST_F(SiteStreams, StreamsRefuseBadTokens)
{
    const QList<SiteSong> songs = ReadSiteCatalog();
    const QString id = songs.value(0).FId;
    const QString good = Token(id);
    const QString base = Address(QStringLiteral("FLVGetVideoURI"));
    struct Case {
        QString address;
        int status;
    };
    const Case cases[] = {
        {base + id + QStringLiteral("&t=") + good, 200},
        {base + id + QStringLiteral("&t="), 403},
        {base + id, 403},
        {base + id + QStringLiteral("&t=") + good.left(good.size() - 1), 403},
        {base + id + QStringLiteral("&t=") + Token(songs.value(1).FId), 403}, // another song's token
        {base + QStringLiteral("unknown&t=") + good, 404},
        {FSite->Url(QStringLiteral("/videoplayback?id=%1&sig=%2&itag=5").arg(id, good)), 200},
        {FSite->Url(QStringLiteral("/videoplayback?id=%1&sig=wrong&itag=5").arg(id)), 403},
    };
    // Only the status is checked here, never the body.
    for (const Case &c : cases)
        EXPECT_EQ(Get(c.address).FStatus, c.status) << c.address.toStdString();
}

TEST_F(SiteStreams, StreamsAnswerRanges)
{
    const SiteSong song = ReadSiteCatalog().value(0);
    const QString url = Address(QStringLiteral("FLVGetVideoURI")) + song.FId + QStringLiteral("&t=") + Token(song.FId);
    const QByteArray whole = FetchStream(url);
    // The body must be over 1000 bytes so that slices such as 0-99 and the last 50 bytes lie
    // inside it.
    const qint64 n = whole.size();
    ASSERT_GT(n, 1000);
    struct Case {
        QByteArray range;
        int status;
        qint64 from, to; // expected slice, inclusive
    };
    // bytes=-50 means the last 50 bytes, n-50 to n-1. An end past the size is cut to n-1. A start
    // at n, or an end before the start, gives 416. A unit other than bytes is ignored and the
    // whole body comes back with 200.
    const Case cases[] = {
        {"bytes=0-99", 206, 0, 99},
        {"bytes=100-", 206, 100, n - 1},
        {"bytes=-50", 206, n - 50, n - 1},
        {"bytes=10-999999999", 206, 10, n - 1},
        {"bytes=" + QByteArray::number(n) + "-", 416, 0, -1},
        {"bytes=9-3", 416, 0, -1},
        {"pages=1-2", 200, 0, n - 1},
    };
    for (const Case &c : cases) {
        const RawReply r = Get(url, {{"Range", c.range}});
        EXPECT_EQ(r.FStatus, c.status) << c.range.toStdString();
        // Bodies of 416 replies are not compared.
        if (c.status == 416)
            continue;
        // The slice is inclusive: bytes=0-99 must give 100 bytes, and Content-Length must say 100.
        EXPECT_TRUE(r.FBody == whole.mid(c.from, c.to - c.from + 1)) << c.range.toStdString();
        EXPECT_EQ(r.ContentLength(), c.to - c.from + 1) << c.range.toStdString();
        if (c.status == 206) {
            // Only 206 replies must carry Content-Range, in the form "bytes from-to/total".
            EXPECT_EQ(r.FHeaders.value("content-range"),
                      "bytes " + QByteArray::number(c.from) + '-' + QByteArray::number(c.to) + '/' + QByteArray::number(n));
        }
    }
    // The HEAD request is sent to the path after the base URL. It must report the full length but
    // send no body.
    const RawReply head = RawRequest(FSite->Port(), url.mid(FSite->BaseUrl().size()).toUtf8(), "HEAD");
    EXPECT_EQ(head.FStatus, 200);
    EXPECT_EQ(head.ContentLength(), n);
    EXPECT_TRUE(head.FBody.isEmpty());
}

// ffprobe reads every clip the catalog uses as audio of the expected codec.
TEST_F(SiteStreams, EveryClipIsRealAudio)
{
    // One song is kept per media file, the first in catalog order, so each clip is fetched once.
    QMap<QString, SiteSong> byClip;
    for (const SiteSong &song : ReadSiteCatalog())
        if (!byClip.contains(song.FMedia))
            byClip.insert(song.FMedia, song);
    ASSERT_EQ(byClip.size(), 6);
    for (const SiteSong &song : byClip) {
        SCOPED_TRACE(song.FMedia.toStdString());
        const QByteArray body = FetchStream(Address(QStringLiteral("FLVGetVideoURI")) + song.FId + QStringLiteral("&t=") + Token(song.FId));
        // The stream is written to disk under the isolated root so that ProbeAudio can read it by
        // path.
        const QString path = QDir(IsolatedRoot()).filePath(QStringLiteral("probe-") + song.FMedia);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(body), body.size());
        file.close();
        // ProbeAudio must give four '|'-separated fields. Field 0 is checked against the expected
        // codec, field 2 must be at least 1, and field 3 is the length in seconds, which must lie
        // between 5.5 and 21.
        const QStringList probe = ProbeAudio(path).split(u'|');
        ASSERT_EQ(probe.size(), 4) << "ffprobe found no audio";
        EXPECT_EQ(probe[0], CodecOfClip(song.FMedia));
        EXPECT_GE(probe[2].toInt(), 1);
        const double seconds = probe[3].toDouble();
        EXPECT_GE(seconds, 5.5);
        EXPECT_LE(seconds, 21.0);
    }
}

TEST_F(SiteStreams, ServiceAddressCarriesTheIdAfterTheFirstEquals)
{
    // The id is appended straight after the address, so it must end with its only '='.
    const QString service = Address(QStringLiteral("DownloadURL"));
    ASSERT_TRUE(service.endsWith(u'='));
    ASSERT_EQ(service.count(u'='), 1) << "the task takes the id from after the first \"=\"";
    const SiteSong song = ReadSiteCatalog().value(5);
    const RawReply r = Get(service + song.FId);
    EXPECT_EQ(r.FStatus, 200);
    // The reply body must contain the requested id.
    EXPECT_TRUE(r.FBody.contains(song.FId.toUtf8()));
    EXPECT_EQ(Get(service + QStringLiteral("unknown")).FStatus, 404);
    // An unknown video has a watch page without a token, and no information token.
    EXPECT_TRUE(WatchToken(QString::fromUtf8(Get(Address(QStringLiteral("WatchURL")) + QStringLiteral("unknown")).FBody),
                           ShippedSettings().value(QStringLiteral("WatchPattern")), QStringLiteral(","), true)
                    .isEmpty());
}

// The long clips for benchmarks last four minutes.
TEST(SiteLongClips, ClipsLastFourMinutes)
{
    // A separate site process is started with --long-clips, outside the fixture's site.
    SiteProcess site({QStringLiteral("--long-clips")});
    ASSERT_TRUE(Started(site));
    // The clip is fetched directly by its media path, with no token.
    const RawReply r = RawRequest(site.Port(), "/media/c3-240s-v2.flv");
    ASSERT_EQ(r.FStatus, 200);
    const QString path = QDir(IsolatedRoot()).filePath(QStringLiteral("long.flv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(r.FBody);
    file.close();
    const QStringList probe = ProbeAudio(path).split(u'|');
    ASSERT_EQ(probe.size(), 4);
    EXPECT_EQ(probe[0], QStringLiteral("mp3"));
    // The duration may differ from 240 seconds by up to 2 seconds.
    EXPECT_NEAR(probe[3].toDouble(), 240.0, 2.0);
}
