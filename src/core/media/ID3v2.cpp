#include "core/media/ID3v2.h"

#include "core/media/TagFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace velmaro {

namespace {

constexpr int KSlotCount = 7;
constexpr std::array<const char *, KSlotCount> KFrameIds = {"TIT2", "TPE1", "TALB", "TRCK",
                                                            "TYER", "TCON", "COMM"};
constexpr int KCommentSlot = 6;
constexpr qint64 KMaxFrameRead = 500;
// A TXXX frame is kept whole up to this size; a larger one is dropped rather than cut.
constexpr qint64 KMaxUserTextFrame = 64 * 1024;
constexpr int KMaxUserTextFrames = 64;
// An attached picture is kept whole up to this size (covers are far smaller).
constexpr qint64 KMaxPictureFrame = 16 * 1024 * 1024;
constexpr int KMaxPictureFrames = 8;
constexpr quint32 KMaxSyncsafe = 0x0FFFFFFF;
constexpr qint64 KMaxUrlFrameRead = 4096;

quint8 Byte(const QByteArray &b, qsizetype i) { return quint8(b.at(i)); }

quint32 BigEndian32(const QByteArray &b, qsizetype at)
{
    return (quint32(Byte(b, at)) << 24) | (quint32(Byte(b, at + 1)) << 16) |
           (quint32(Byte(b, at + 2)) << 8) | quint32(Byte(b, at + 3));
}

QByteArray BigEndianBytes(quint32 v)
{
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}

// Total size of the tag whose 10-byte header is given (header included), 0 when it claims
// more than the file holds.
qint64 TagSizeOf(const QByteArray &header, qint64 iFileSize)
{
    const qint64 size = (qint64(Byte(header, 6)) << 21) + (qint64(Byte(header, 7)) << 14) +
                        (qint64(Byte(header, 8)) << 7) + qint64(Byte(header, 9)) + 10;
    return size > iFileSize ? 0 : size;
}

QString Trimmed(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && s.at(to - 1).unicode() <= 0x20)
        --to;
    return s.mid(from, to - from);
}

QString TrimmedRight(const QString &s)
{
    qsizetype to = s.size();
    while (to > 0 && s.at(to - 1).unicode() <= 0x20)
        --to;
    return s.left(to);
}

// UTF-16 up to its first zero unit; a byte-order mark decides the byte order.
QString DecodeUtf16(const QByteArray &b, bool bBigEndian)
{
    qsizetype i = 0;
    if (b.size() >= 2 && Byte(b, 0) == 0xFF && Byte(b, 1) == 0xFE) {
        bBigEndian = false;
        i = 2;
    } else if (b.size() >= 2 && Byte(b, 0) == 0xFE && Byte(b, 1) == 0xFF) {
        bBigEndian = true;
        i = 2;
    }
    QString out;
    for (; i + 1 < b.size(); i += 2) {
        const char16_t unit = bBigEndian ? char16_t((Byte(b, i) << 8) | Byte(b, i + 1))
                                         : char16_t((Byte(b, i + 1) << 8) | Byte(b, i));
        if (unit == 0)
            break;
        out.append(QChar(unit));
    }
    return out;
}

// Text in the given frame encoding (0 ISO-8859-1, 1 UTF-16 with mark, 2 UTF-16BE, 3 UTF-8).
QString DecodeAs(char cEncoding, const QByteArray &bytes)
{
    switch (cEncoding) {
    case 1: return DecodeUtf16(bytes, false);
    case 2: return DecodeUtf16(bytes, true);
    case 3: return QString::fromUtf8(bytes);
    default: return QString::fromLatin1(bytes);
    }
}

// A text frame: its encoding byte, then the text.
QString DecodeTextFrame(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    const char enc = data.at(0);
    if (enc == 1 || enc == 2 || enc == 3)
        return Trimmed(DecodeAs(enc, data.mid(1)));
    // Encoding 0, or no encoding byte at all: the whole frame as single-byte text, whose
    // trimming drops the encoding byte.
    return Trimmed(QString::fromLatin1(data));
}

// COMM: encoding, three-letter language, a terminated short description, the text.
QString DecodeCommentFrame(const QByteArray &data)
{
    if (data.size() < 4)
        return {};
    const char enc = data.at(0);
    const QByteArray rest = data.mid(4);
    if (enc == 1 || enc == 2) {
        for (qsizetype i = 0; i + 1 < rest.size(); i += 2)
            if (rest.at(i) == '\0' && rest.at(i + 1) == '\0')
                return Trimmed(DecodeAs(enc, rest.mid(i + 2)));
        return Trimmed(DecodeAs(enc, rest));
    }
    if (enc == 0 || enc == 3) {
        const qsizetype zero = rest.indexOf('\0');
        return Trimmed(DecodeAs(enc, zero >= 0 ? rest.mid(zero + 1) : rest));
    }
    return Trimmed(QString::fromLatin1(rest));
}

// A TXXX frame (header included): its description and its value.
void SplitUserTextFrame(const QByteArray &frame, QString &strDescription, QString &strValue)
{
    strDescription.clear();
    strValue.clear();
    const QByteArray data = frame.mid(10);
    if (data.isEmpty())
        return;
    const char enc = data.at(0);
    const QByteArray rest = data.mid(1);
    if (enc == 1 || enc == 2) {
        for (qsizetype i = 0; i + 1 < rest.size(); i += 2)
            if (rest.at(i) == '\0' && rest.at(i + 1) == '\0') {
                strDescription = DecodeAs(enc, rest.left(i));
                strValue = Trimmed(DecodeAs(enc, rest.mid(i + 2)));
                return;
            }
        strDescription = DecodeAs(enc, rest);
        return;
    }
    const qsizetype zero = rest.indexOf('\0');
    strDescription = DecodeAs(enc, zero >= 0 ? rest.left(zero) : rest);
    if (zero >= 0) {
        QByteArray value = rest.mid(zero + 1);
        const qsizetype end = value.indexOf('\0');
        if (end >= 0)
            value.truncate(end);
        strValue = Trimmed(DecodeAs(enc, value));
    }
}

QByteArray FrameHeader(const char *strId, qsizetype iSize)
{
    QByteArray out(strId, 4);
    out.append(BigEndianBytes(quint32(iSize)));
    out.append(2, '\0');
    return out;
}

bool FitsLatin1(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

QByteArray Utf16WithMark(const QString &s)
{
    QByteArray out;
    out.reserve(2 + s.size() * 2);
    out.append(char(0xFF)).append(char(0xFE));
    for (const QChar c : s)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

QByteArray FrameData(int iSlot, const QString &strText)
{
    const bool latin1 = FitsLatin1(strText);
    QByteArray data(1, latin1 ? '\0' : '\1');
    if (iSlot == KCommentSlot) {
        data.append("eng");
        data.append(latin1 ? QByteArray(1, '\0') : Utf16WithMark(QString()) + QByteArray(2, '\0'));
    }
    data.append(latin1 ? strText.toLatin1() : Utf16WithMark(strText));
    return data;
}

// Copies from the current position up to iEnd (the end of the file when negative).
bool CopyRest(QFile &from, QFileDevice &to, qint64 iEnd = -1)
{
    QByteArray buffer;
    buffer.resize(1 << 20);
    for (;;) {
        const qint64 want = iEnd < 0 ? buffer.size() : std::min<qint64>(buffer.size(), iEnd - from.pos());
        if (want <= 0)
            return true;
        const qint64 n = from.read(buffer.data(), want);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (to.write(buffer.constData(), n) != n)
            return false;
    }
}

// Writes tag, then everything of the file after its old ID3v2 tag, into a working file in
// the same folder and renames that over the file. With a v1 block, an old ID3v1 block at the
// end is left out and the new one written in its place. Any failure leaves the file untouched.
bool RebuildFile(const QString &strFileName, const QByteArray &tag, const QByteArray &v1Block = {})
{
    const QFileInfo info(strFileName);
    if (!info.exists() || !info.isFile())
        return false;
    // Replace the file a link points to, not the link.
    const QString target = info.canonicalFilePath();
    tagfile::TWriteAccess access(target);
    if (!access.Ok())
        return false;
    QFile source(target);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = source.read(10);
    if (header.size() < 10)
        return false;
    const bool hasTag = header.startsWith("ID3");
    if (tag.isEmpty() && !hasTag)
        return false;
    qint64 skip = hasTag ? TagSizeOf(header, source.size()) : 0;
    // A version 4 tag may end in a 10-byte footer that its size leaves out; it goes with the tag.
    if (skip > 0 && Byte(header, 3) == 4 && (Byte(header, 5) & 0x10) && skip + 10 <= source.size())
        skip += 10;

    const QFileInfo targetInfo(target);
    QTemporaryFile work(targetInfo.absolutePath() + QLatin1Char('/') + targetInfo.fileName() +
                        QStringLiteral("~XXXXXX"));
    if (!work.open())
        return false;
    qint64 end = -1;
    if (!v1Block.isEmpty()) {
        end = source.size();
        if (end - 128 >= skip && source.seek(end - 128) && source.read(3) == "TAG")
            end -= 128;
    }
    if (!source.seek(skip) || work.write(tag) != tag.size() || !CopyRest(source, work, end) ||
        work.write(v1Block) != v1Block.size() || !work.flush())
        return false;
    if (::fdatasync(work.handle()) != 0)
        return false;
    work.setPermissions(access.Original());
    const QByteArray from = QFile::encodeName(work.fileName());
    const QByteArray to = QFile::encodeName(target);
    work.close();
    if (::rename(from.constData(), to.constData()) != 0)
        return false;   // the temporary file is removed with `work`
    work.setAutoRemove(false);
    return true;
}

} // namespace

QByteArray EncodeSyncsafe(quint32 iValue)
{
    QByteArray out(4, '\0');
    out[0] = char((iValue >> 21) & 0x7F);
    out[1] = char((iValue >> 14) & 0x7F);
    out[2] = char((iValue >> 7) & 0x7F);
    out[3] = char(iValue & 0x7F);
    return out;
}

TID3v2::TID3v2() { ResetData(); }

void TID3v2::ResetData()
{
    FExists = false;
    FVersionID = 0;
    FSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FTrack = 0;
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    FSourceUrl.clear();
    FUserTextFrames.clear();
    FPictureFrames.clear();
}

void TID3v2::SetTitle(const QString &strValue) { FTitle = TrimmedRight(strValue); }
void TID3v2::SetArtist(const QString &strValue) { FArtist = TrimmedRight(strValue); }
void TID3v2::SetAlbum(const QString &strValue) { FAlbum = TrimmedRight(strValue); }
void TID3v2::SetYear(const QString &strValue) { FYear = TrimmedRight(strValue); }
void TID3v2::SetGenre(const QString &strValue) { FGenre = TrimmedRight(strValue); }
void TID3v2::SetComment(const QString &strValue) { FComment = TrimmedRight(strValue); }

void TID3v2::SetSourceUrl(const QString &strValue)
{
    // The frame holds single-byte text: an address with other characters keeps them as the
    // percent-encoded UTF-8 an address would carry anyway.
    QString url;
    for (const QChar c : Trimmed(strValue)) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            url.append(c);
        else
            for (const char b : QString(c).toUtf8())
                url.append(QStringLiteral("%%1").arg(uint(quint8(b)), 2, 16, QLatin1Char('0')).toUpper());
    }
    FSourceUrl = url;
}

QString TID3v2::UserText(const QString &strDescription) const
{
    QString description;
    QString value;
    for (const QByteArray &frame : FUserTextFrames) {
        SplitUserTextFrame(frame, description, value);
        if (description == strDescription)
            return value;
    }
    return {};
}

void TID3v2::SetUserText(const QString &strDescription, const QString &strValue)
{
    QString description;
    QString value;
    FUserTextFrames.removeIf([&](const QByteArray &frame) {
        SplitUserTextFrame(frame, description, value);
        return description == strDescription;
    });
    const QString text = Trimmed(strValue);
    if (text.isEmpty())
        return;
    const bool latin1 = FitsLatin1(strDescription) && FitsLatin1(text);
    QByteArray data(1, latin1 ? '\0' : '\1');
    if (latin1)
        data.append(strDescription.toLatin1()).append('\0').append(text.toLatin1());
    else
        data.append(Utf16WithMark(strDescription)).append(2, '\0').append(Utf16WithMark(text));
    FUserTextFrames.append(FrameHeader("TXXX", data.size()) + data);
}

bool TID3v2::ReadFromFile(const QString &strFileName)
{
    ResetData();
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadFromDevice(file);
}

bool TID3v2::ReadFromDevice(QIODevice &device)
{
    ResetData();
    if (!device.seek(0))
        return false;
    const QByteArray header = device.read(10);
    const qint64 fileSize = device.size();
    if (header.size() < 10)
        return false;
    if (!header.startsWith("ID3"))
        return true;
    FExists = true;
    FVersionID = Byte(header, 3);
    const qint64 size = TagSizeOf(header, fileSize);
    FSize = qint32(size);   // at most 10 + 255 * (2^21 + 2^14 + 2^7 + 1)
    if (FVersionID != 3 || FSize == 0)
        return true;

    std::array<QByteArray, KSlotCount> frameData;
    const bool unsynchronised = Byte(header, 5) & 0x80;
    qint64 pos = 10;
    // An extended header sits between the tag header and the first frame.
    if (Byte(header, 5) & 0x40) {
        if (!device.seek(pos))
            return true;
        const QByteArray ext = device.read(4);
        if (ext.size() < 4)
            return true;
        pos += 4 + qint64(BigEndian32(ext, 0));
    }
    while (pos < size && pos < fileSize) {
        if (!device.seek(pos))
            break;
        const QByteArray frame = device.read(10);
        if (frame.size() < 10 || frame.at(0) < 'A' || frame.at(0) > 'Z')
            break;
        const qint64 frameSize = qint64(BigEndian32(frame, 4));
        const QByteArray id = frame.left(4);
        const bool userText = id == "TXXX";
        const bool sourceUrl = id == "WOAS";
        const bool picture = id == "APIC";
        const QByteArray data = device.read(std::min(
            frameSize, userText ? KMaxUserTextFrame : sourceUrl ? KMaxUrlFrameRead : picture ? KMaxPictureFrame : KMaxFrameRead));
        if (sourceUrl) {
            const qsizetype zero = data.indexOf('\0');
            FSourceUrl = Trimmed(QString::fromLatin1(zero >= 0 ? data.left(zero) : data));
        }
        // Kept byte for byte, which an unsynchronised tag's frames cannot be.
        if (userText && !unsynchronised && data.size() == frameSize && FUserTextFrames.size() < KMaxUserTextFrames)
            FUserTextFrames.append(frame + data);
        if (picture && !unsynchronised && data.size() == frameSize && FPictureFrames.size() < KMaxPictureFrames)
            FPictureFrames.append(frame + data);
        for (int i = 0; i < KSlotCount; ++i)
            if (id == KFrameIds[size_t(i)])
                frameData[size_t(i)] = data;
        pos += 10 + frameSize;
    }

    FTitle = DecodeTextFrame(frameData[0]);
    FArtist = DecodeTextFrame(frameData[1]);
    FAlbum = DecodeTextFrame(frameData[2]);
    const QString track = DecodeTextFrame(frameData[3]);
    const qsizetype slash = track.indexOf(QLatin1Char('/'));
    bool ok = false;
    const int number = (slash >= 0 ? track.left(slash) : track).toInt(&ok);
    FTrack = (ok && number >= 0 && number <= 255) ? quint8(number) : 0;
    FYear = DecodeTextFrame(frameData[4]);
    FGenre = DecodeTextFrame(frameData[5]);
    const qsizetype paren = FGenre.lastIndexOf(QLatin1Char(')'));
    if (paren >= 0)
        FGenre = FGenre.mid(paren + 1);
    FComment = DecodeCommentFrame(frameData[6]);
    return true;
}

QByteArray TID3v2::ToBytes() const
{
    const std::array<QString, KSlotCount> texts = {
        FTitle, FArtist, FAlbum, FTrack != 0 ? QString::number(FTrack) : QString(),
        FYear, FGenre, FComment};
    QByteArray frames;
    for (int i = 0; i < KSlotCount; ++i) {
        if (texts[size_t(i)].isEmpty())
            continue;
        const QByteArray data = FrameData(i, texts[size_t(i)]);
        frames.append(KFrameIds[size_t(i)], 4);
        frames.append(BigEndianBytes(quint32(data.size())));
        frames.append(2, '\0');
        frames.append(data);
    }
    if (!FSourceUrl.isEmpty()) {
        const QByteArray url = FSourceUrl.toLatin1();
        frames.append(FrameHeader("WOAS", url.size())).append(url);
    }
    for (const QByteArray &frame : FUserTextFrames)
        frames.append(frame);
    for (const QByteArray &frame : FPictureFrames)
        frames.append(frame);
    if (quint64(frames.size()) > KMaxSyncsafe)
        return {};
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag.append(EncodeSyncsafe(quint32(frames.size())));
    tag.append(frames);
    return tag;
}

void TID3v2::SetCover(const QByteArray &jpeg)
{
    FPictureFrames.clear();
    if (jpeg.isEmpty())
        return;
    // Text encoding ISO-8859-1, the MIME type, picture type 3 (front cover), an empty
    // description, the picture.
    QByteArray data("\x00image/jpeg\x00\x03\x00", 14);
    data.append(jpeg);
    QByteArray frame("APIC", 4);
    frame.append(BigEndianBytes(quint32(data.size())));
    frame.append(2, '\0');
    FPictureFrames.append(frame + data);
}

QByteArray TID3v2::FirstPicture() const
{
    if (FPictureFrames.isEmpty())
        return {};
    const QByteArray &frame = FPictureFrames.first();
    // After the header: encoding, MIME type up to its NUL, type, description up to its end.
    qsizetype at = 10;
    if (frame.size() <= at + 1)
        return {};
    const char encoding = frame.at(at++);
    at = frame.indexOf('\0', at);
    if (at < 0 || at + 2 > frame.size())
        return {};
    at += 2; // the NUL and the picture type
    if (encoding == 1 || encoding == 2) {
        // A UTF-16 description ends with two NUL bytes on a character boundary.
        while (at + 1 < frame.size() && (frame.at(at) != '\0' || frame.at(at + 1) != '\0'))
            at += 2;
        at += 2;
    } else {
        at = frame.indexOf('\0', at);
        if (at < 0)
            return {};
        at += 1;
    }
    return at <= frame.size() ? frame.mid(at) : QByteArray();
}

bool TID3v2::SaveToFile(const QString &strFileName)
{
    const QByteArray tag = ToBytes();
    if (tag.isEmpty())
        return false;
    return RebuildFile(strFileName, tag);
}

bool TID3v2::RemoveFromFile(const QString &strFileName)
{
    return RebuildFile(strFileName, QByteArray());
}

bool RewriteWithTags(const QString &strFileName, const QByteArray &v2Tag, const QByteArray &v1Block)
{
    if (v2Tag.isEmpty() || v1Block.size() != 128)
        return false;
    return RebuildFile(strFileName, v2Tag, v1Block);
}

} // namespace velmaro
