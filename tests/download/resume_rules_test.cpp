// The rules around a continued download: when a partial file may be continued, and the speed
// and time left shown for a transfer.
#include "core/net/FetchResume.h"
#include "core/net/RateMeter.h"
#include "core/media/WorkFiles.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace velmaro;

namespace {

// The note saved with a partial file: total length 1000, a strong ETag and a Last-Modified date.
const TResumeInfo KSaved{1000, "\"abc\"", "Mon, 01 Jan 2024 00:00:00 GMT"};

// offset is where the request asked to start, contentRange is the answer's header, and now is what
// the server reports at this moment.
struct TContinueCase {
    const char *name;
    qint64 offset;
    const char *contentRange;
    TResumeInfo now;
    bool continues;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const TContinueCase &c, std::ostream *os) { *os << c.name; }

class ResumeContinues : public ::testing::TestWithParam<TContinueCase> {};

// From the table: continuing needs a range that starts at the offset, ends at byte 999 of the
// saved 1000, a known total equal to 1000, and the same tag and date.
TEST_P(ResumeContinues, OnlyTheSameFileFromTheSameByte)
{
    const TContinueCase &c = GetParam();
    EXPECT_EQ(ContinuesFile(KSaved, c.offset, c.contentRange, c.now), c.continues);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResumeContinues,
    ::testing::Values(TContinueCase{"SameFile", 400, "bytes 400-999/1000", KSaved, true},
                      TContinueCase{"OtherStart", 400, "bytes 0-999/1000", KSaved, false},
                      TContinueCase{"OtherLength", 400, "bytes 400-1199/1200", KSaved, false},
                      TContinueCase{"ShortRange", 400, "bytes 400-799/1000", KSaved, false},
                      TContinueCase{"UnknownLength", 400, "bytes 400-999/*", KSaved, false},
                      TContinueCase{"OtherTag", 400, "bytes 400-999/1000", TResumeInfo{0, "\"xyz\"", KSaved.LastModified}, false},
                      TContinueCase{"TagGone", 400, "bytes 400-999/1000", TResumeInfo{0, "", KSaved.LastModified}, false},
                      TContinueCase{"OtherDate", 400, "bytes 400-999/1000", TResumeInfo{0, KSaved.ETag, "Tue, 02 Jan 2024 00:00:00 GMT"}, false},
                      TContinueCase{"NotARange", 400, "400-999/1000", KSaved, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A complete 1000-byte file asks again from byte 999, so one byte confirms it. If-Range uses a
// strong tag, gives nothing for a weak W/ tag, and falls back to the date when no tag was saved.
TEST(ResumeOffset, PartialFilesContinueAndWholeOnesConfirmTheirLastByte)
{
    EXPECT_EQ(ResumeOffset(KSaved, 0), 0);
    EXPECT_EQ(ResumeOffset(KSaved, 400), 400);
    EXPECT_EQ(ResumeOffset(KSaved, 1000), 999);
    EXPECT_EQ(ResumeOffset(KSaved, 1001), 0) << "longer than its note: another file";
    EXPECT_EQ(ResumeOffset(TResumeInfo{}, 400), 0) << "no note";
    EXPECT_EQ(IfRangeValue(KSaved), KSaved.ETag);
    EXPECT_EQ(IfRangeValue(TResumeInfo{1000, "W/\"weak\"", "date"}), QByteArray()) << "a weak tag never matches";
    EXPECT_EQ(IfRangeValue(TResumeInfo{1000, "", "date"}), QByteArray("date"));
}

TEST(ResumeNote, RoundTripsAndGoesWithItsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Song.mp3.mtd"));
    TResumeInfo read;
    // Nothing has been written yet, so reading must fail.
    EXPECT_FALSE(ReadResumeInfo(file, read));
    ASSERT_TRUE(WriteResumeInfo(file, KSaved));
    ASSERT_TRUE(ReadResumeInfo(file, read));
    EXPECT_EQ(read, KSaved);
    // Creates the fetched file itself, so the removal has both files to delete.
    QFile(file).open(QIODevice::WriteOnly);
    RemoveFetchedFile(file);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(ResumeInfoFileName(file)));
}

TEST(RateMeter, SpeedAndTimeLeftOverTheWindow)
{
    // The window is 5000 ms.
    TRateMeter meter(5000);
    EXPECT_FALSE(meter.HasRate());
    EXPECT_EQ(meter.SecondsLeft(1000), -1);
    meter.Update(100000, 0); // a continued fetch reports its offset first
    EXPECT_FALSE(meter.HasRate());
    // 50000 bytes in 1000 ms is 50000 B/s. 100000 bytes left takes 2 s, nothing left takes 0, and
    // a total of 0 is unknown.
    meter.Update(150000, 1000);
    ASSERT_TRUE(meter.HasRate());
    EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 50000);
    EXPECT_EQ(meter.SecondsLeft(250000), 2);
    EXPECT_EQ(meter.SecondsLeft(150000), 0);
    EXPECT_EQ(meter.SecondsLeft(0), -1) << "no length: unknown";
    // A burst long ago is forgotten: the last five seconds count.
    for (qint64 ms = 2000; ms <= 10000; ms += 1000)
        meter.Update(150000 + (ms - 1000) * 10, ms);
    EXPECT_NEAR(meter.BytesPerSecond(), 10000, 1);
    // A stall shows as a falling rate.
    meter.Update(240000, 14000);
    EXPECT_LT(meter.BytesPerSecond(), 10000);
    // A new transfer (fewer bytes than before) starts the meter again.
    meter.Update(0, 15000);
    EXPECT_FALSE(meter.HasRate());
}

TEST(RateMeter, Texts)
{
    EXPECT_EQ(FormatRate(0), QStringLiteral("0 B/s"));
    EXPECT_EQ(FormatRate(512), QStringLiteral("512 B/s"));
    EXPECT_EQ(FormatRate(12.5 * 1024), QStringLiteral("12.5 KB/s"));
    EXPECT_EQ(FormatRate(3.2 * 1024 * 1024), QStringLiteral("3.2 MB/s"));
    EXPECT_EQ(FormatTimeLeft(-1), QStringLiteral("--:--"));
    EXPECT_EQ(FormatTimeLeft(7), QStringLiteral("0:07"));
    EXPECT_EQ(FormatTimeLeft(754), QStringLiteral("12:34"));
    EXPECT_EQ(FormatTimeLeft(3723), QStringLiteral("1:02:03"));
    TRateMeter meter;
    // A total of 0 gives ?%. After a single update there is no rate, so only the percent shows.
    EXPECT_EQ(TransferText(0, 500, meter), QStringLiteral("?%"));
    meter.Update(0, 0);
    EXPECT_EQ(TransferText(4000, 0, meter), QStringLiteral("0%")) << "no rate yet, no made-up speed";
    meter.Update(1000, 1000);
    // 1000 of 4000 bytes is 25%, and the remaining 3000 bytes at 1000 B/s take 3 s.
    EXPECT_EQ(TransferText(4000, 1000, meter), QStringLiteral("25% 1000 B/s 0:03 left"));
}

// Only the working files a killed conversion or tag rewrite of this very song leaves match.
TEST(WorkFiles, OnlyOurNamesBesideTheSong)
{
    QTemporaryDir dir;
    QStringList names;
    // Only the ten-character lower-case .part suffix and the six-character ~ suffix on this exact
    // song name count. Upper case, a character short, .bak, another song or a prefixed name do
    // not.
    for (const char *name : {"Song (live).mp3", "Song (live).mp3.0123abcdef.part", "Song (live).mp3~Xy12Zq",
                             "Song (live).mp3.0123ABCDEF.part", "Song (live).mp3.0123abcde.part",
                             "Song (live).mp3~Xy12Z", "Song (live).mp3.bak", "Other.mp3.0123abcdef.part",
                             "xSong (live).mp3~Xy12Zq"})
        names << QString::fromLatin1(name);
    for (const QString &name : names)
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    const QString song = dir.filePath(QStringLiteral("Song (live).mp3"));
    // Two files are removed: the one .part and the one ~ name that match.
    EXPECT_EQ(RemoveStaleWorkFiles(song), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    QStringList expected = names;
    expected.removeAll(QStringLiteral("Song (live).mp3.0123abcdef.part"));
    expected.removeAll(QStringLiteral("Song (live).mp3~Xy12Zq"));
    expected.sort();
    EXPECT_EQ(left, expected);
}

} // namespace
