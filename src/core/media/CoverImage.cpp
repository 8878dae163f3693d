#include "core/media/CoverImage.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace velmaro {

namespace {

// One handle per call: a handle is not for two threads at once, and covers are rare.
struct TTjHandle {
    explicit TTjHandle(tjhandle h) : Handle(h) {}
    ~TTjHandle()
    {
        if (Handle)
            tjDestroy(Handle);
    }
    TTjHandle(const TTjHandle &) = delete;
    TTjHandle &operator=(const TTjHandle &) = delete;
    tjhandle Handle;
};

// The brightness of every pixel (0..255), for finding bars.
std::vector<int> Luma(const TRgbImage &image)
{
    std::vector<int> luma(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
    const auto *p = reinterpret_cast<const unsigned char *>(image.Pixels.constData());
    for (size_t i = 0; i < luma.size(); ++i, p += 3)
        luma[i] = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    return luma;
}

// A line of pixels (a column, or a row) seen the same way for both directions.
struct TLines {
    const TRgbImage &Image;
    const std::vector<int> &L;
    bool Columns;          // lines are columns (else rows)
    int From, To;          // the stretch of each line looked at: rows (columns) From..To-1

    int Count() const { return Columns ? Image.Width : Image.Height; }
    int Index(int line, int along) const
    {
        return Columns ? along * Image.Width + line : line * Image.Width + along;
    }
    const unsigned char *Rgb(int line, int along) const
    {
        return reinterpret_cast<const unsigned char *>(Image.Pixels.constData()) + size_t(Index(line, along)) * 3;
    }
    // Mean colour and the largest spread (standard deviation) of the three channels.
    void Stats(int line, double mean[3], double &spread) const
    {
        double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
        const int n = To - From;
        for (int a = From; a < To; ++a) {
            const unsigned char *p = Rgb(line, a);
            for (int c = 0; c < 3; ++c) {
                sum[c] += p[c];
                sq[c] += double(p[c]) * p[c];
            }
        }
        spread = 0;
        for (int c = 0; c < 3; ++c) {
            mean[c] = sum[c] / n;
            spread = std::max(spread, std::sqrt(std::max(0.0, sq[c] / n - mean[c] * mean[c])));
        }
    }
    // Detail along the line: the mean brightness step between neighbours.
    double Detail(int line) const
    {
        long long sum = 0;
        for (int a = From + 1; a < To; ++a)
            sum += std::abs(L[size_t(Index(line, a))] - L[size_t(Index(line, a - 1))]);
        return To - From > 1 ? double(sum) / (To - From - 1) : 0;
    }
};

// Widths of the bars at the start and the end of the lines: lines of one colour, the same as
// the outermost line (plain bars), or with far less detail than the middle (blurred bars).
struct TBars {
    int Start = 0, End = 0;
};

constexpr double KPlainSpread = 7.0;     // JPEG noise on a plain bar stays below this
constexpr double KPlainColourStep = 14.0; // a bar keeps its colour
constexpr double KBlurredShare = 0.25;   // a blurred bar has under a quarter of the art's detail
constexpr int KRunToEnd = 3;             // art starts where this many lines in a row are art

TBars PlainBars(const TLines &lines)
{
    TBars bars;
    const int n = lines.Count();
    double edge[3], mean[3], spread = 0;
    auto plainAt = [&](int line) {
        lines.Stats(line, mean, spread);
        if (spread > KPlainSpread)
            return false;
        for (int c = 0; c < 3; ++c)
            if (std::abs(mean[c] - edge[c]) > KPlainColourStep)
                return false;
        return true;
    };
    lines.Stats(0, edge, spread);
    if (spread <= KPlainSpread)
        while (bars.Start < n / 2 && plainAt(bars.Start))
            ++bars.Start;
    lines.Stats(n - 1, edge, spread);
    if (spread <= KPlainSpread)
        while (bars.End < n / 2 && plainAt(n - 1 - bars.End))
            ++bars.End;
    return bars;
}

TBars BlurredBars(const TLines &lines)
{
    TBars bars;
    const int n = lines.Count();
    std::vector<double> detail(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        detail[size_t(i)] = lines.Detail(i);
    // The art's detail: the median of the middle fifth, where the art is in any case.
    std::vector<double> middle(detail.begin() + n * 2 / 5, detail.begin() + std::max(n * 3 / 5, n * 2 / 5 + 1));
    std::nth_element(middle.begin(), middle.begin() + middle.size() / 2, middle.end());
    const double art = middle[middle.size() / 2];
    if (art < 2.0)
        return bars; // too little detail in the middle to tell art from blur
    const double threshold = art * KBlurredShare;
    auto isArt = [&](int i) { return detail[size_t(i)] >= threshold; };
    auto run = [&](int from, int step) {
        int at = from;
        for (int count = 0; at >= 0 && at < n; at += step) {
            count = isArt(at) ? count + 1 : 0;
            if (count == KRunToEnd)
                return std::abs(at - step * (KRunToEnd - 1) - from);
        }
        return 0;
    };
    bars.Start = run(0, 1);
    bars.End = run(n - 1, -1);
    return bars;
}

// The art's box from bars found by one rule, when it is square art between even bars.
std::optional<TPixelBox> ArtBetween(const TRgbImage &image, const std::vector<int> &luma,
                                    TBars (*rule)(const TLines &))
{
    const int w = image.Width, h = image.Height;
    const TBars cols = rule(TLines{image, luma, true, 0, h});
    const int left = cols.Start, right = w - cols.End;
    if (right - left < 8)
        return std::nullopt;
    // Bars above and below the art, looked for only across the art's columns.
    const TBars rows = rule(TLines{image, luma, false, left, right});
    const int top = rows.Start, bottom = h - rows.End;
    const int artW = right - left, artH = bottom - top;
    const int slack = std::max(4, std::max(w, h) / 40);
    // Letterboxed art sits in the middle between bars of equal width and is square; a picture
    // with a plain stretch at one side only (a sky, a wall) is no letterbox.
    const bool barsLeftRight = cols.Start > slack && cols.End > slack;
    const bool barsTopBottom = rows.Start > slack && rows.End > slack;
    if (!barsLeftRight && !barsTopBottom)
        return std::nullopt;
    if (std::abs(cols.Start - cols.End) > slack || std::abs(rows.Start - rows.End) > slack)
        return std::nullopt;
    if (std::abs(artW - artH) > slack || std::min(artW, artH) < std::min(w, h) / 3)
        return std::nullopt;
    const int side = std::min({(artW + artH + 1) / 2, w, h});
    const int x = std::clamp(left + artW / 2 - side / 2, 0, w - side);
    const int y = std::clamp(top + artH / 2 - side / 2, 0, h - side);
    return TPixelBox{x, y, side, side};
}

} // namespace

ECoverShape CoverShapeFrom(const TSettingLookup &settings)
{
    if (!settings)
        return ECoverShape::KSquare;
    bool ok = false;
    const int value = settings(KCoverSetting).trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 2 ? ECoverShape(value) : ECoverShape::KSquare;
}

bool ParseCoverShape(const QString &strText, ECoverShape &shape)
{
    const QString text = strText.trimmed().toLower();
    if (text == QLatin1String("square"))
        shape = ECoverShape::KSquare;
    else if (text == QLatin1String("whole"))
        shape = ECoverShape::KWhole;
    else if (text == QLatin1String("none"))
        shape = ECoverShape::KNone;
    else
        return false;
    return true;
}

std::optional<TRgbImage> DecodeJpeg(const QByteArray &data)
{
    if (data.size() < 4 || !data.startsWith("\xFF\xD8"))
        return std::nullopt;
    const TTjHandle tj(tjInitDecompress());
    if (!tj.Handle)
        return std::nullopt;
    auto *bytes = reinterpret_cast<unsigned char *>(const_cast<char *>(data.constData()));
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.Handle, bytes, static_cast<unsigned long>(data.size()), &width, &height, &subsampling,
                            &colourspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || qint64(width) * height > KMaxCoverSourcePixels)
        return std::nullopt;
    TRgbImage image;
    image.Width = width;
    image.Height = height;
    image.Pixels = QByteArray(qsizetype(width) * height * 3, Qt::Uninitialized);
    if (tjDecompress2(tj.Handle, bytes, static_cast<unsigned long>(data.size()),
                      reinterpret_cast<unsigned char *>(image.Pixels.data()), width, 0, height, TJPF_RGB,
                      TJFLAG_ACCURATEDCT)
        != 0) {
        // A warning (a truncated file) still gives a picture; an error gives none.
        if (tjGetErrorCode(tj.Handle) != TJERR_WARNING)
            return std::nullopt;
    }
    return image;
}

QByteArray EncodeBaselineJpeg(const TRgbImage &source, qint64 iMaxBytes)
{
    if (source.IsNull() || source.Pixels.size() < qsizetype(source.Width) * source.Height * 3)
        return {};
    const TTjHandle tj(tjInitCompress());
    if (!tj.Handle)
        return {};
    TRgbImage image = source;
    // Quality first; only when even a low quality is too large does the picture shrink.
    for (int round = 0; round < 8 && !image.IsNull(); ++round) {
        for (int quality = 90; quality >= 40; quality -= 10) {
            unsigned char *out = nullptr;
            unsigned long size = 0;
            // No progressive flag: a baseline JPEG, which every reader decodes.
            const int rc = tjCompress2(tj.Handle, reinterpret_cast<const unsigned char *>(image.Pixels.constData()),
                                       image.Width, 0, image.Height, TJPF_RGB, &out, &size, TJSAMP_420, quality,
                                       TJFLAG_ACCURATEDCT);
            QByteArray jpeg;
            if (rc == 0 && out)
                jpeg = QByteArray(reinterpret_cast<const char *>(out), qsizetype(size));
            tjFree(out);
            if (rc != 0)
                return {};
            if (jpeg.size() <= iMaxBytes)
                return jpeg;
        }
        image = ScaleDownImage(image, std::max(1, std::max(image.Width, image.Height) * 3 / 4));
    }
    return {};
}

std::optional<TPixelBox> FindSquareArt(const TRgbImage &image)
{
    if (image.IsNull() || image.Width < 16 || image.Height < 16)
        return std::nullopt;
    const std::vector<int> luma = Luma(image);
    if (std::optional<TPixelBox> box = ArtBetween(image, luma, PlainBars))
        return box;
    return ArtBetween(image, luma, BlurredBars);
}

TPixelBox CoverBox(const TRgbImage &image, ECoverShape shape)
{
    const TPixelBox whole{0, 0, image.Width, image.Height};
    if (shape != ECoverShape::KSquare || image.IsNull())
        return whole;
    if (std::optional<TPixelBox> art = FindSquareArt(image))
        return *art;
    const int side = std::min(image.Width, image.Height);
    return TPixelBox{(image.Width - side) / 2, (image.Height - side) / 2, side, side};
}

TRgbImage CropImage(const TRgbImage &image, const TPixelBox &box)
{
    const int x = std::clamp(box.X, 0, image.Width), y = std::clamp(box.Y, 0, image.Height);
    const int w = std::clamp(box.Width, 0, image.Width - x), h = std::clamp(box.Height, 0, image.Height - y);
    TRgbImage out;
    out.Width = w;
    out.Height = h;
    out.Pixels.reserve(qsizetype(w) * h * 3);
    for (int row = y; row < y + h; ++row)
        out.Pixels.append(image.Pixels.constData() + (qsizetype(row) * image.Width + x) * 3, qsizetype(w) * 3);
    return out;
}

TRgbImage ScaleDownImage(const TRgbImage &image, int iMaxSide)
{
    const int longest = std::max(image.Width, image.Height);
    if (image.IsNull() || iMaxSide <= 0 || longest <= iMaxSide)
        return image;
    const double factor = double(iMaxSide) / longest;
    TRgbImage out;
    out.Width = std::max(1, int(std::lround(image.Width * factor)));
    out.Height = std::max(1, int(std::lround(image.Height * factor)));
    out.Pixels = QByteArray(qsizetype(out.Width) * out.Height * 3, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const unsigned char *>(image.Pixels.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.Pixels.data());
    // Each new pixel is the mean of the source pixels it covers (a box filter): no aliasing of
    // fine art, no blur beyond that.
    for (int oy = 0; oy < out.Height; ++oy) {
        const int y0 = int(qint64(oy) * image.Height / out.Height);
        const int y1 = std::max(y0 + 1, int(qint64(oy + 1) * image.Height / out.Height));
        for (int ox = 0; ox < out.Width; ++ox) {
            const int x0 = int(qint64(ox) * image.Width / out.Width);
            const int x1 = std::max(x0 + 1, int(qint64(ox + 1) * image.Width / out.Width));
            unsigned sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += src[(size_t(y) * image.Width + x) * 3 + c];
            const unsigned n = unsigned((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                dst[(size_t(oy) * out.Width + ox) * 3 + c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

QByteArray MakeCoverJpeg(const QByteArray &picture, ECoverShape shape)
{
    if (shape == ECoverShape::KNone)
        return {};
    const std::optional<TRgbImage> decoded = DecodeJpeg(picture);
    if (!decoded)
        return {};
    const TRgbImage cover = ScaleDownImage(CropImage(*decoded, CoverBox(*decoded, shape)), KMaxCoverSide);
    return EncodeBaselineJpeg(cover, KMaxCoverBytes);
}

} // namespace velmaro
