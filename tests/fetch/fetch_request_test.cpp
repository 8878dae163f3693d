// Address splitting, text decoding and request bodies of the fetchers.
#include "core/net/DownloaderDef.h"
#include "core/net/FilePostGen.h"
#include "core/net/SingleDownloader.h"
#include "core/net/CurlRequest.h"
#include "core/net/FetchLimits.h"

#include "QtPrinters.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// One expected split: the address as typed, then the secure flag, host and path that SplitFetchUrl
// should return for it.
struct UrlCase {
    const char *url;
    bool secure;
    const char *host;
    const char *path;
};

class SplitFetchUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SplitFetchUrlTest, SplitsHostAndPath)
{
    const UrlCase &c = GetParam();
    const TFetchUrl url = SplitFetchUrl(QString::fromUtf8(c.url));
    EXPECT_EQ(url.Secure, c.secure);
    EXPECT_EQ(url.Host, QString::fromUtf8(c.host));
    EXPECT_EQ(url.Path, QString::fromUtf8(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SplitFetchUrlTest,
    ::testing::Values(UrlCase{"http://h/a/b?x=1", false, "h", "/a/b?x=1"},
                      UrlCase{"h/a/b?x=1", false, "h", "/a/b?x=1"},
                      UrlCase{"HTTPS://Example.org/A", true, "Example.org", "/A"},
                      UrlCase{"HtTp://h:8080/p", false, "h:8080", "/p"},
                      UrlCase{"http://h", false, "h", "/"},
                      UrlCase{"http://h?q=1", false, "h", "/?q=1"},
                      UrlCase{"ftp://h/x", false, "ftp:", "//h/x"}));

TEST(FetchHostTest, AcceptsNamesAndPortsOnly)
{
    // Bracketed IPv6 with a port and a non-ASCII name such as "bücher.de" both count as hosts.
    for (const char *good : {"h", "127.0.0.1:8080", "example.org", "[::1]:80", "bücher.de"})
        EXPECT_TRUE(IsValidFetchHost(QString::fromUtf8(good))) << good;
    // Rejected cases: empty, a leftover scheme, credentials, a non-numeric port, a port above
    // 65535 (123456), a space, and a backslash.
    for (const char *bad : {"", "ftp:", "user@h", "h:port", "h:123456", "a b", "h\\x"})
        EXPECT_FALSE(IsValidFetchHost(QString::fromUtf8(bad))) << bad;
}

TEST(FetchHostTest, PathBytesThatCannotTravelAreEscaped)
{
    const TFetchUrl url{false, QStringLiteral("h:1"), QStringLiteral("/a b/ä?q=%41|x")};
    // A space becomes %20, "ä" becomes its UTF-8 bytes %C3%A4 and "|" becomes %7C. The existing
    // escape "%41" passes through as it is instead of turning into %2541.
    EXPECT_EQ(BuildCurlUrl(url), QByteArray("http://h:1/a%20b/%C3%A4?q=%41%7Cx"));
}

TEST(DecodeStreamTextTest, EachCharsetReadsTheBytesItsWay)
{
    const QByteArray utf8 = QStringLiteral("Grüße").toUtf8();
    EXPECT_EQ(DecodeStreamText(utf8, KUTF8), QStringLiteral("Grüße"));
    // KAnsi also reads valid UTF-8 as UTF-8. It falls back to one character per byte only for
    // bytes that are not UTF-8.
    EXPECT_EQ(DecodeStreamText(utf8, KAnsi), QStringLiteral("Grüße"));
    // Not UTF-8: the narrow reading keeps every byte (Latin-1), UTF-8 reading replaces it.
    const QByteArray latin("caf\xe9");
    EXPECT_EQ(DecodeStreamText(latin, KAnsi), QStringLiteral("café"));
    EXPECT_NE(DecodeStreamText(latin, KUTF8), QStringLiteral("café"));
    // Five bytes of UTF-16LE are two characters; the odd byte is ignored.
    EXPECT_EQ(DecodeStreamText(QByteArray("A\0B\0C", 5), KUnicode), QStringLiteral("AB"));
    // Empty input gives a null QString, not an empty one.
    EXPECT_EQ(DecodeStreamText(QByteArray(), KUnicode), QString());
    // A charset value outside the known ones yields an empty result, not a guess.
    EXPECT_EQ(DecodeStreamText(utf8, THttpCharset(7)), QString());
}

struct PostCase {
    QStringList lines;
    QByteArray body;
};

// Each line is split at its first "=". The name is kept raw, so "n a" keeps its space, while the
// value is form-encoded with a space as "+" and reserved bytes as lowercase hex: "v=w" becomes
// "v%3dw". The lines are then joined with "&".
TEST(SetPostValuesTest, BuildsUrlEncodedBodies)
{
    const PostCase cases[] = {
        {{QStringLiteral("q=a b&c")}, "q=a+b%26c"},
        {{QStringLiteral("a=1"), QStringLiteral("b=x/y")}, "a=1&b=x%2fy"},
        {{QStringLiteral("k=ä")}, "k=%c3%a4"},
        {{QStringLiteral("n a=v=w"), QStringLiteral("e=")}, "n a=v%3dw&e="},
        {{}, ""},
    };
    for (const PostCase &c : cases) {
        TSingleDownloader sd;
        // The body is filled first so that the test shows SetPostValues replaces it, even with an
        // empty list, rather than appending.
        sd.SetPostQuery("old");
        sd.SetPostValues(c.lines);
        EXPECT_EQ(sd.PostQuery(), c.body) << c.lines.join(u'|').toStdString();
        // A urlencoded body leaves ContentType empty.
        EXPECT_TRUE(sd.ContentType().isEmpty());
    }
}

class FilePostGenTest : public ::testing::Test {
protected:
    // Writes the bytes under the isolated test root and returns the full path. The file is closed
    // when QFile goes out of scope, before Make reads it.
    QString Write(const QString &strName, const QByteArray &bytes)
    {
        const QString path = QDir(test::IsolatedRoot()).filePath(strName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(FilePostGenTest, MultipartBodyByteForByte)
{
    const QString jpg = Write(QStringLiteral("cover.JPEG"), QByteArray("\xff\xd8\0\x01", 4));
    const QString txt = Write(QStringLiteral("notes.txt"), "hi");
    TFilePostGen gen;
    // "title" is a field; "pic" and "doc" name files; "none=" names no file at all.
    ASSERT_TRUE(gen.Make({QStringLiteral("title=a b/c")},
                         {QStringLiteral("pic=") + jpg, QStringLiteral("doc=") + txt,
                          QStringLiteral("none=")}));
    // The boundary is fixed, which is what lets the whole body be compared byte for byte.
    const QByteArray b = "---------------------------989989989";
    QByteArray expected;
    // A field value inside a multipart body is still form-encoded, so "a b/c" becomes "a+b%2fc".
    expected += "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\na+b%2fc\r\n";
    // The filename carries the full path as it was given. The extension match ignores case, so
    // ".JPEG" gets image/pjpeg, and the content bytes, NUL included, are copied unchanged.
    expected += "--" + b + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\""
        + jpg.toUtf8() + "\"\r\nContent-Type: image/pjpeg\r\n\r\n" + QByteArray("\xff\xd8\0\x01", 4)
        + "\r\n";
    // A ".txt" file gets no Content-Type line.
    expected += "--" + b + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\""
        + txt.toUtf8() + "\"\r\n\r\nhi\r\n";
    // With no file name the part gets filename="", a binary transfer-encoding line and empty
    // content.
    expected += "--" + b
        + "\r\nContent-Disposition: form-data; name=\"none\"; filename=\"\"\r\n"
          "Content-Transfer-Encoding: binary\r\n\r\n\r\n";
    expected += "--" + b + "--\r\n";
    expected += '\0';
    EXPECT_EQ(gen.FPostData, expected);
    // FHeaders holds the header as a single line with no CRLF.
    EXPECT_EQ(gen.FHeaders, QStringLiteral("Content-Type: multipart/form-data; boundary=") + QString::fromUtf8(b));
}

TEST_F(FilePostGenTest, ContentTypeFollowsTheExtension)
{
    const struct {
        const char *name;
        const char *type;
    } cases[] = {{"a.jpg", "Content-Type: image/pjpeg\r\n"},
                 {"a.Png", "Content-Type: image/x-png\r\n"},
                 {"a.PDF", "Content-Type: application/pdf\r\n"},
                 {"a.html", "Content-Type: text/html\r\n"},
                 {"a.htm", ""}};
    for (const auto &c : cases) {
        const QString path = Write(QString::fromUtf8(c.name), "x");
        TFilePostGen gen;
        ASSERT_TRUE(gen.Make({}, {QStringLiteral("f=") + path}));
        // The type line, or nothing, sits between the filename line and the blank line that
        // precedes the content "x".
        const QByteArray head = "filename=\"" + path.toUtf8() + "\"\r\n" + c.type + "\r\nx\r\n";
        EXPECT_TRUE(gen.FPostData.contains(head)) << c.name;
    }
}

TEST_F(FilePostGenTest, UnreadableFileLeavesTheComponentUnchanged)
{
    TSingleDownloader sd;
    sd.SetPostQuery("before");
    sd.SetContentType(QStringLiteral("Content-Type: text/plain"));
    QString error;
    // When a file cannot be opened, SetUploadFiles returns false and fills the error text.
    EXPECT_FALSE(sd.SetUploadFiles({QStringLiteral("a=1")},
                                   {QStringLiteral("f=/nonexistent/velmaro/file.png")}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The earlier body and content type survive the failure, so no part of the new upload is
    // applied.
    EXPECT_EQ(sd.PostQuery(), QByteArray("before"));
    EXPECT_EQ(sd.ContentType(), QStringLiteral("Content-Type: text/plain"));

    // Fields alone, with no files, still give a multipart body; the error pointer may be left out.
    ASSERT_TRUE(sd.SetUploadFiles({QStringLiteral("a=1")}, {}));
    EXPECT_TRUE(sd.ContentType().startsWith(u"Content-Type: multipart/form-data; boundary="));
    EXPECT_TRUE(sd.PostQuery().endsWith(QByteArray("--\r\n\0", 5)));
}

// The limits as a user sets them: a value that is not a positive number keeps the default.
TEST(FetchLimitsSettings, ReadFromTheSettings)
{
    // Spaces around a number are trimmed, and "2GB" is rejected as a whole rather than read as 2.
    const struct {
        const char *value;
        qint64 media; // Settings.MaxMediaSize read from value
    } cases[] = {
        {nullptr, TFetchLimits::KDefaultMaxMediaBytes}, // absent
        {"", TFetchLimits::KDefaultMaxMediaBytes},
        {"5000000000", 5000000000LL},                   // beyond 32 bits
        {" 4096 ", 4096},
        {"0", TFetchLimits::KDefaultMaxMediaBytes},
        {"-1", TFetchLimits::KDefaultMaxMediaBytes},
        {"2GB", TFetchLimits::KDefaultMaxMediaBytes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // The lambda stands in for the settings store: it maps a name to its stored text and
        // returns an empty string for anything absent.
        const TFetchLimits limits = FetchLimitsFrom([&c](const QString &strName) {
            if (strName == u"Settings.MaxMediaSize" && c.value)
                return QString::fromUtf8(c.value);
            if (strName == u"Settings.MaxPageSize")
                return QStringLiteral("1000");
            if (strName == u"Settings.PageTimeout")
                return QStringLiteral("30");
            return QString();
        });
        EXPECT_EQ(limits.MaxMediaBytes, c.media);
        EXPECT_EQ(limits.MaxPageBytes, 1000);
        EXPECT_EQ(limits.PageSeconds, 30);
    }
    // A lookup with no function behind it gives the default limits.
    EXPECT_EQ(FetchLimitsFrom(TSettingLookup()), TFetchLimits());
    // A media fetch: the page time plus a second per 16 KiB to come (the cap without a length).
    TFetchLimits limits;
    limits.PageSeconds = 10;
    limits.MaxMediaBytes = 1 << 20;
    // With a page time of 10 s, 16384 bytes is exactly one 16 KiB step, giving 11 s, and 16385
    // rounds up to 12 s. A length of 0 means unknown, so the 1 MiB cap counts as 64 steps.
    EXPECT_EQ(limits.MediaSeconds(16384), 11);
    EXPECT_EQ(limits.MediaSeconds(16385), 12);
    EXPECT_EQ(limits.MediaSeconds(0), 10 + 64);
}

} // namespace
