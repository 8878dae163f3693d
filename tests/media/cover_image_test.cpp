// Covers from video pictures: the art found between bars, the size and file limits, pictures
// that cannot be read, and the APIC frame that carries the cover.
#include "MediaTools.h"
#include "SiteSuite.h"
#include "TestEnv.h"

#include "core/media/CoverImage.h"
#include "core/media/ID3v2.h"
#include "core/media/SongTags.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

QByteArray ReadAll(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Width and height from a JPEG's first frame header, and whether it is baseline (SOF0).
struct TJpegInfo {
    int Width = 0, Height = 0;
    bool Baseline = false;
};
TJpegInfo JpegInfo(const QByteArray &jpeg)
{
    TJpegInfo info;
    qsizetype at = 2;
    while (jpeg.startsWith("\xFF\xD8") && at + 9 < jpeg.size() && quint8(jpeg.at(at)) == 0xFF) {
        const quint8 marker = quint8(jpeg.at(at + 1));
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            info.Height = (quint8(jpeg.at(at + 5)) << 8) | quint8(jpeg.at(at + 6));
            info.Width = (quint8(jpeg.at(at + 7)) << 8) | quint8(jpeg.at(at + 8));
            info.Baseline = marker == 0xC0;
            break;
        }
        at += 2 + ((quint8(jpeg.at(at + 2)) << 8) | quint8(jpeg.at(at + 3)));
    }
    return info;
}

// The site's pictures (made in its media cache when it first starts) and where their art is.
struct TThumbCase {
    const char *Key;
    int Width, Height;
    TPixelBox Art;   // the centre square for full-frame pictures
    const char *What;
};

const TThumbCase KThumbs[] = {
    {"t1", 480, 270, {105, 0, 270, 270}, "plain black bars, fractal art"},
    {"t2", 640, 360, {170, 30, 300, 300}, "plain grey bars on all four sides"},
    {"t3", 480, 270, {105, 0, 270, 270}, "blurred bars, test pattern with grain"},
    {"t4", 640, 360, {160, 20, 320, 320}, "blurred bars on all four sides"},
    {"t5", 480, 270, {105, 0, 270, 270}, "full frame: the centre square"},
    {"t6", 640, 360, {140, 0, 360, 360}, "full frame with a plain stretch at one side only"},
    {"t7", 320, 180, {70, 0, 180, 180}, "plain white bars"},
    {"t8", 480, 270, {120, 15, 240, 240}, "blurred bars, art smaller than the height"},
};

// The site makes its pictures into the shared cache as it starts.
class SiteThumbnails : public SiteSuite, public ::testing::WithParamInterface<TThumbCase> {
protected:
    static QByteArray Thumb(const char *key)
    {
        return ReadAll(QDir(SiteProcess::MediaCacheDir()).filePath(QStringLiteral("thumb-%1-v1.jpg").arg(QLatin1String(key))));
    }
};

// The square cover is the art, within two pixels on every edge; a full-frame picture gives its
// centre square.
TEST_P(SiteThumbnails, SquareCoverIsTheArtWithinTwoPixels)
{
    const TThumbCase &c = GetParam();
    SCOPED_TRACE(c.What);
    const std::optional<TRgbImage> image = DecodeJpeg(Thumb(c.Key));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->Width, c.Width);
    ASSERT_EQ(image->Height, c.Height);
    const TPixelBox box = CoverBox(*image, ECoverShape::KSquare);
    EXPECT_EQ(box.Width, box.Height);
    EXPECT_NEAR(box.X, c.Art.X, 2);
    EXPECT_NEAR(box.Y, c.Art.Y, 2);
    EXPECT_NEAR(box.X + box.Width, c.Art.X + c.Art.Width, 2);
    EXPECT_NEAR(box.Y + box.Height, c.Art.Y + c.Art.Height, 2);

    // The stored cover: a square baseline JPEG within the size limit; "whole" keeps the frame.
    const TJpegInfo square = JpegInfo(MakeCoverJpeg(Thumb(c.Key), ECoverShape::KSquare));
    EXPECT_TRUE(square.Baseline);
    EXPECT_EQ(square.Width, box.Width);
    EXPECT_EQ(square.Height, box.Height);
    const TJpegInfo whole = JpegInfo(MakeCoverJpeg(Thumb(c.Key), ECoverShape::KWhole));
    EXPECT_EQ(whole.Width, c.Width);
    EXPECT_EQ(whole.Height, c.Height);
    EXPECT_TRUE(MakeCoverJpeg(Thumb(c.Key), ECoverShape::KNone).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pictures, SiteThumbnails, ::testing::ValuesIn(KThumbs),
                         [](const auto &info) { return std::string(info.param.Key); });

// A large, detailed picture (noise compresses worst) becomes at most 1000 pixels a side and
// at most 250 KB, still a baseline JPEG of the same shape.
TEST(CoverLimits, LargePicturesShrinkToTheLimits)
{
    const struct {
        int Width, Height;
        ECoverShape Shape;
        int ExpectW, ExpectH;
    } cases[] = {
        {2400, 1350, ECoverShape::KWhole, 1000, 563},
        {2400, 1350, ECoverShape::KSquare, 1000, 1000},
        {300, 300, ECoverShape::KSquare, 300, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        TRgbImage noise;
        noise.Width = c.Width;
        noise.Height = c.Height;
        noise.Pixels.resize(qsizetype(c.Width) * c.Height * 3);
        QRandomGenerator random(7);
        for (char &b : noise.Pixels)
            b = char(random.bounded(256));
        const QByteArray source = EncodeBaselineJpeg(noise, qint64(1) << 40);
        ASSERT_FALSE(source.isEmpty());
        const QByteArray cover = MakeCoverJpeg(source, c.Shape);
        const TJpegInfo info = JpegInfo(cover);
        EXPECT_LE(cover.size(), KMaxCoverBytes);
        EXPECT_TRUE(info.Baseline);
        // Shrinking for the byte limit may take a little more off, never the shape.
        EXPECT_LE(info.Width, c.ExpectW);
        EXPECT_GE(info.Width, c.ExpectW * 3 / 5);
        EXPECT_NEAR(double(info.Height) / info.Width, double(c.ExpectH) / c.ExpectW, 0.01);
    }
}

// What is no JPEG picture gives no cover: other formats, text, a cut-off header, a file that
// claims a gigantic size.
TEST(CoverLimits, WhatIsNoPictureGivesNoCover)
{
    QByteArray huge("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xF0\xFF\xF0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
                    "\xFF\xD9", 23);
    const struct {
        const char *What;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"html", QByteArray("<!DOCTYPE html><html><body>Not Found</body></html>")},
        {"png signature", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"jpeg start only", QByteArray("\xFF\xD8\xFF\xE0", 4)},
        {"65520 x 65520 claimed", huge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_FALSE(DecodeJpeg(c.Bytes).has_value());
        EXPECT_TRUE(MakeCoverJpeg(c.Bytes, ECoverShape::KSquare).isEmpty());
    }
}

// The cover goes into the tag as one APIC frame (front cover, image/jpeg); a new cover
// replaces it, a tag rewrite keeps it, and other readers see the same.
TEST(CoverFrame, OneFrontCoverThatTagRewritesKeep)
{
    const QString python = MutagenPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-mutagen is not installed";
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(MakeMedia(song, QStringLiteral("mp3"), 1.0));
    TRgbImage picture;
    picture.Width = 64;
    picture.Height = 64;
    picture.Pixels = QByteArray(64 * 64 * 3, '\x40');
    const QByteArray first = EncodeBaselineJpeg(picture, KMaxCoverBytes);
    picture.Pixels.fill('\xC0');
    const QByteArray second = EncodeBaselineJpeg(picture, KMaxCoverBytes);
    ASSERT_NE(first, second);

    ASSERT_EQ(WriteSongTagsChecked(song, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")),
              ETagWriteResult::KTagsWritten);
    ASSERT_EQ(WriteSongCover(song, first), ETagWriteResult::KTagsWritten);
    ASSERT_EQ(WriteSongCover(song, second), ETagWriteResult::KTagsWritten);
    ASSERT_EQ(WriteSongTagsChecked(song, QStringLiteral("T2"), QStringLiteral("A"), QStringLiteral("B")),
              ETagWriteResult::KTagsWritten);

    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(song));
    EXPECT_EQ(tag.PictureCount(), 1);
    EXPECT_EQ(tag.FirstPicture(), second);
    EXPECT_EQ(tag.Title(), QStringLiteral("T2"));
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    const QJsonArray apic = v2.value(QStringLiteral("apic")).toArray();
    ASSERT_EQ(apic.size(), 1);
    const QJsonObject cover = apic.at(0).toObject();
    EXPECT_EQ(cover.value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(cover.value(QStringLiteral("mime")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(cover.value(QStringLiteral("bytes")).toInt(), second.size());

    // An empty picture takes the cover out again.
    ASSERT_EQ(WriteSongCover(song, QByteArray()), ETagWriteResult::KTagsWritten);
    ASSERT_TRUE(tag.ReadFromFile(song));
    EXPECT_EQ(tag.PictureCount(), 0);
    EXPECT_EQ(tag.Title(), QStringLiteral("T2"));
}

} // namespace
