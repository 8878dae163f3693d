#pragma once

#include "core/common/SettingLookup.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A song's cover from a video's picture: decoded, cut to its square art (video pictures are
// 16:9 and often show square art between plain or blurred bars), scaled down and stored as a
// small baseline JPEG, which every tag reader and player shows. No Qt GUI code: libjpeg-turbo.
namespace velmaro {

// How the cover is cut from the picture (setting Settings.Cover, 0 by default):
//   0 square  the square art between bars, else the centre square
//   1 whole   the picture as it is (scaled down)
//   2 none    songs get no cover
enum class ECoverShape { KSquare = 0, KWhole = 1, KNone = 2 };
inline const QString KCoverSetting = QStringLiteral("Settings.Cover");
ECoverShape CoverShapeFrom(const TSettingLookup &settings);
// "square", "whole" or "none"; false for anything else.
bool ParseCoverShape(const QString &strText, ECoverShape &shape);

// An 8-bit RGB picture, rows top to bottom without padding.
struct TRgbImage {
    int Width = 0;
    int Height = 0;
    QByteArray Pixels; // Width * Height * 3

    bool IsNull() const { return Width <= 0 || Height <= 0; }
};

struct TPixelBox {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TPixelBox &) const = default;
};

// The largest picture decoded, in pixels: a small file can claim a huge size.
inline constexpr qint64 KMaxCoverSourcePixels = qint64(40) * 1000 * 1000;
// Covers are at most this many pixels a side and this many bytes.
inline constexpr int KMaxCoverSide = 1000;
inline constexpr qint64 KMaxCoverBytes = 250 * 1000;

// A JPEG file decoded; nothing for anything else (another format, a broken or huge file).
std::optional<TRgbImage> DecodeJpeg(const QByteArray &data);
// A baseline JPEG of the picture, at the best quality whose file stays within iMaxBytes (the
// picture is made smaller when even a low quality is too large); empty when it cannot be made.
QByteArray EncodeBaselineJpeg(const TRgbImage &image, qint64 iMaxBytes);

// Where square art sits between plain or blurred bars: bars are runs of columns (rows) at the
// edges that hold one colour, or far less detail than the middle of the picture. Found only
// when the bars are on both sides in about equal width and the art in between is about
// square; then the square around the art's middle. Otherwise nothing.
std::optional<TPixelBox> FindSquareArt(const TRgbImage &image);
// The box a cover of the shape takes from the picture (the art, else the centre square; the
// whole picture).
TPixelBox CoverBox(const TRgbImage &image, ECoverShape shape);

TRgbImage CropImage(const TRgbImage &image, const TPixelBox &box);
// Scaled down (averaging the pixels each new pixel covers) so that no side exceeds iMaxSide;
// a picture within it is returned as it is.
TRgbImage ScaleDownImage(const TRgbImage &image, int iMaxSide);

// The cover of a picture file: decoded, cut by the shape, scaled to KMaxCoverSide, a baseline
// JPEG of at most KMaxCoverBytes. Empty when the file is no picture that can be read.
QByteArray MakeCoverJpeg(const QByteArray &picture, ECoverShape shape);

} // namespace velmaro
