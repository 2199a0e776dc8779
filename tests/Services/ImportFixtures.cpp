/*
 * These functions build image files and ICC profiles byte by byte for import tests. PNGs are
 * assembled from chunks with their CRCs, and TIFFs are little-endian files written from lists of
 * directory entries. JPEGs come from Qt or libjpeg and are then patched in place, HEIC comes from
 * the heif-enc tool, and profiles come from Little CMS. Many files declare sizes far beyond the
 * data they hold or carry a defect chosen by ChunkFlaw. Functions that depend on an encoder or
 * tool return an empty QByteArray when it fails.
 */
#include "ImportFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <memory>
#include <vector>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <lcms2.h>
#include <zlib.h>

namespace corvalume::fixtures {

namespace {

// Computes the table-driven, bit-reflected CRC-32 that PNG chunks carry, over a chunk's type and
// data. The table is built once, on the first call. An empty input gives 0, because the all-ones
// start is cancelled by the final XOR.
quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Lays out a chunk as the data length (big-endian, counting the data only), the type, the data and
// the CRC of type plus data. For example, IEND with no data is 12 bytes: four zero bytes, "IEND"
// and its CRC.
QByteArray pngChunk(QByteArrayView type, QByteArrayView data)
{
    QByteArray chunk;
    appendBigEndian32(chunk, quint32(data.size()));
    QByteArray body = type.toByteArray() + data.toByteArray();
    chunk += body;
    appendBigEndian32(chunk, crc32(body));
    return chunk;
}

// Writes the signature and a 13-byte IHDR: width, height, bit depth, colour type, then zero for
// compression, filter and interlace. That makes 8 + 12 + 13 = 33 bytes, the afterHeader offset
// that withPngText and withPngChunk insert at.
QByteArray pngHeader(QSize size, int bitDepth, int colorType)
{
    QByteArray ihdr;
    appendBigEndian32(ihdr, quint32(size.width()));
    appendBigEndian32(ihdr, quint32(size.height()));
    ihdr.append(char(bitDepth)).append(char(colorType)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

void appendLittle16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLittle32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

// Returns an empty array when the writer cannot write the image, for instance for a format Qt has
// no plugin for.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Each image is saved as a PNG in a temporary directory, and heif-enc encodes the PNGs at quality
// 60. A tool that fails to start, runs past 30 seconds or exits non-zero gives an empty result.
// The directory and its files are removed when the function returns.
QByteArray heic(const QList<QImage>& images)
{
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("60")};
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("in%1.png").arg(i));
        images[i].save(path, "PNG");
        arguments << path;
    }
    const QString output = dir.filePath(QStringLiteral("out.heic"));
    arguments << QStringLiteral("-o") << output;
    QProcess tool;
    tool.start(QStringLiteral("heif-enc"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Odd sizes give the extra column and row to the right and bottom quadrants. A width of 5, for
    // example, gives a left quadrant 2 pixels wide and a right one 3 pixels wide.
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::white);
    return image;
}

// Builds a 26-byte TIFF with one SHORT entry for tag 0x0112 holding `orientation`. It is wrapped
// as "Exif\0\0" in an APP1 segment placed right after the JPEG's first two bytes. The payload is
// 32 bytes, so the segment length field is 34, because it counts its own two bytes.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("II*\0", 4);
    appendLittle32(tiff, 8);   // first directory right after the header
    appendLittle16(tiff, 1);   // one entry
    appendLittle16(tiff, 0x0112);
    appendLittle16(tiff, 3);   // SHORT
    appendLittle32(tiff, 1);
    appendLittle16(tiff, quint16(orientation));
    // A SHORT fills only the first two bytes of the four-byte value field, so two zero bytes pad
    // it.
    appendLittle16(tiff, 0);
    appendLittle32(tiff, 0);   // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray withPngText(const QByteArray& png, const QByteArray& keyword, const QByteArray& text)
{
    // The PNG must begin with the signature and a 13-byte IHDR, so the new chunk goes right after
    // byte 33 and before every other chunk. In tEXt the keyword and the text are separated by one
    // NUL.
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    return png.left(afterHeader) + pngChunk("tEXt", keyword + '\0' + text) + png.mid(afterHeader);
}

// Each page is its pixels followed by its directory. The pointer to each directory is written into
// the previous slot (first the header's slot at 4, then the previous page's next-directory field)
// once the directory's offset is known. The last page's next pointer stays 0. Every page is one
// uncompressed strip of 8-bit samples.
QByteArray grayTiff(const QList<QSize>& pages, uchar value)
{
    QByteArray out("II*\0", 4);
    appendLittle32(out, 0);  // patched below: offset of the first directory
    qsizetype pointerToPatch = 4;
    for (const QSize& size : pages) {
        const quint32 pixelOffset = quint32(out.size());
        out.append(QByteArray(qsizetype(size.width()) * size.height(), char(value)));
        // Pads to an even length so that the directory starts on a word boundary, as TIFF requires
        // of directory offsets.
        if (out.size() % 2)
            out.append('\0');
        const quint32 directoryOffset = quint32(out.size());
        qToLittleEndian(directoryOffset, out.data() + pointerToPatch);

        struct Entry { quint16 tag, type; quint32 value; };
        const Entry entries[] = {
            {256, 4, quint32(size.width())}, {257, 4, quint32(size.height())}, {258, 3, 8}, {259, 3, 1},
            {262, 3, 1}, {273, 4, pixelOffset}, {277, 3, 1}, {278, 4, quint32(size.height())},
            {279, 4, quint32(size.width() * size.height())},
        };
        appendLittle16(out, quint16(std::size(entries)));
        for (const Entry& e : entries) {
            appendLittle16(out, e.tag);
            appendLittle16(out, e.type);
            // Every entry here has a count of 1, so all values fit inside the entry.
            appendLittle32(out, 1);
            if (e.type == 3) {
                appendLittle16(out, quint16(e.value));
                appendLittle16(out, 0);
            } else {
                appendLittle32(out, e.value);
            }
        }
        pointerToPatch = out.size();
        appendLittle32(out, 0);
    }
    return out;
}

QByteArray tiffWithoutItsPixels(QSize size)
{
    // The 4×4 page puts its 16 pixel bytes at offsets 8 to 23, its directory count at 24 and its
    // first entry at 26. Each entry's value lies 8 bytes into it, and the second entry starts 12
    // bytes later. Only width and height change, so the strip and its byte count still describe 16
    // bytes.
    QByteArray tiff = grayTiff({QSize(4, 4)});
    // Width and height are the first two entries of the directory that follows the 16 pixels.
    const qsizetype entries = 8 + 16 + 2;
    qToLittleEndian(quint32(size.width()), tiff.data() + entries + 8);
    qToLittleEndian(quint32(size.height()), tiff.data() + entries + 12 + 8);
    return tiff;
}

QByteArray blackPng(QSize size)
{
    // For 1-bit greyscale, a width of 10 needs 1 + 2 = 3 bytes a row. All zero samples make every
    // pixel black, and filter type 0 leaves the bytes as they are.
    const qsizetype rowBytes = 1 + (size.width() + 7) / 8;  // filter byte, then one bit per pixel
    // qCompress puts a 4-byte uncompressed length before its zlib stream. mid(4) drops it, leaving
    // the bare stream that IDAT holds.
    const QByteArray zlibStream = qCompress(QByteArray(rowBytes * size.height(), '\0')).mid(4);
    return pngHeader(size, 1, 0) + pngChunk("IDAT", zlibStream) + pngChunk("IEND", {});
}

QByteArray pngDeclaring(QSize size)
{
    // The header declares `size` as 8-bit RGB, but the image data holds only 64 zero bytes, so the
    // declared dimensions are not backed by pixels.
    return pngHeader(size, 8, 2) + pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {});
}

QByteArray jpegDeclaring(QSize size)
{
    QByteArray jpeg = encoded(quarters(16, 16), "jpeg");
    // Only a baseline frame marker is searched for. Its length sits at +2 and its precision at +4,
    // then the height at +5 and the width at +7, both as 16-bit big-endian values, so sizes are
    // cut to 16 bits.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return {};
    qToBigEndian(quint16(size.height()), jpeg.data() + frame + 5);
    qToBigEndian(quint16(size.width()), jpeg.data() + frame + 7);
    return jpeg;
}

QByteArray floatTiff(QSize size)
{
    // One strip a row, every strip the same few bytes of zlib-compressed zeros: small in bytes, however
    // many megabytes of pixels it holds.
    const QByteArray row = qCompress(QByteArray(qsizetype(size.width()) * 16, '\0'), 9).mid(4);
    QByteArray out("II*\0", 4);
    appendLittle32(out, 0);  // patched below: offset of the directory
    // These arrays are 8 bytes each, too long for an entry's 4-byte field. The entries for them
    // therefore hold their offsets: samplesOffset, and samplesOffset + 8 for the formats.
    const quint32 samplesOffset = quint32(out.size());  // four BitsPerSample values, then four SampleFormat values
    for (quint16 bits : {32, 32, 32, 32})
        appendLittle16(out, bits);
    for (quint16 format : {3, 3, 3, 3})  // IEEE floating point
        appendLittle16(out, format);
    const quint32 rowOffset = quint32(out.size());
    out += row;
    if (out.size() % 2)
        out.append('\0');
    const quint32 offsetsOffset = quint32(out.size());
    // Every strip offset points at the same compressed row, so the file stays a few bytes a row
    // whatever the width.
    for (int y = 0; y < size.height(); ++y)
        appendLittle32(out, rowOffset);
    const quint32 countsOffset = quint32(out.size());
    for (int y = 0; y < size.height(); ++y)
        appendLittle32(out, quint32(row.size()));
    // The directory is written right after the count table, and its offset is patched into the
    // header slot at 4.
    qToLittleEndian(quint32(out.size()), out.data() + 4);

    struct Entry { quint16 tag, type; quint32 count, value; };
    const quint32 rows = quint32(size.height());
    const Entry entries[] = {
        {256, 4, 1, quint32(size.width())}, {257, 4, 1, rows}, {258, 3, 4, samplesOffset}, {259, 3, 1, 8},
        {262, 3, 1, 2}, {273, 4, rows, offsetsOffset}, {277, 3, 1, 4}, {278, 4, 1, 1}, {279, 4, rows, countsOffset},
        {284, 3, 1, 1}, {338, 3, 1, 2}, {339, 3, 4, samplesOffset + 8},
    };
    appendLittle16(out, quint16(std::size(entries)));
    for (const Entry& e : entries) {
        appendLittle16(out, e.tag);
        appendLittle16(out, e.type);
        appendLittle32(out, e.count);
        // Only a single SHORT is stored inline. Arrays and LONGs take the full 4 bytes, which for
        // arrays is their offset.
        if (e.type == 3 && e.count == 1) {
            appendLittle16(out, quint16(e.value));
            appendLittle16(out, 0);
        } else {
            appendLittle32(out, e.value);
        }
    }
    appendLittle32(out, 0);
    return out;
}

QByteArray jpegWithScans(QSize size, int extraScans)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A progressive write makes Qt emit an SOF2 frame, whose size is patched at the same +5 and +7
    // offsets as a baseline frame.
    writer.setProgressiveScanWrite(true);
    if (!writer.write(quarters(16, 16)))
        return {};
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc2", 2));
    // Empty unless the output holds a progressive frame and ends with the end-of-image marker,
    // since that marker is removed and appended again.
    if (frame < 0 || !bytes.endsWith("\xff\xd9"))
        return {};
    qToBigEndian(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian(quint16(size.width()), bytes.data() + frame + 7);
    // A refinement scan of the first component's AC coefficients with no data at all.
    const QByteArray emptyScan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x10", 10);
    // Drops the end-of-image marker so the extra scans come before it, then puts it back last.
    bytes.chop(2);
    return bytes + emptyScan.repeated(extraScans) + "\xff\xd9";
}

QByteArray heicDeclaring(QSize size)
{
    // heif-enc stores a grid of tiles: every image size box (tile and grid) says `size`.
    QByteArray file = heic({quarters(64, 48)});
    // Each "ispe" match is a box type. Version and flags follow it, then the 32-bit big-endian
    // width at +8 and height at +12. The search resumes past each type. If heic failed, the file
    // is empty and is returned as is.
    for (qsizetype box = file.indexOf("ispe"); box >= 0; box = file.indexOf("ispe", box + 4)) {
        qToBigEndian(quint32(size.width()), file.data() + box + 8);
        qToBigEndian(quint32(size.height()), file.data() + box + 12);
    }
    return file;
}

// A 1×1 grey header followed by a length field, the type and four bytes, with no CRC and no IEND.
// The chunk therefore declares `length` bytes while the file ends four bytes later.
QByteArray pngDeclaringChunk(const QByteArray& type, quint32 length)
{
    QByteArray chunk;
    appendBigEndian32(chunk, length);
    return pngHeader(QSize(1, 1), 8, 0) + chunk + type + "abcd";
}

QByteArray withPngChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data)
{
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    // Like withPngText, this inserts the chunk directly after IHDR, so it comes before any chunk
    // the PNG already has.
    return png.left(afterHeader) + pngChunk(type, data) + png.mid(afterHeader);
}

namespace {

void appendBigEndian16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

// A PNG of one row of raw samples (filter type 0).
QByteArray onePngRow(int width, int bitDepth, int colorType, const QByteArray& samples, const QByteArray& chunks)
{
    // Prefixes the row with filter byte 0 and places `chunks` between IHDR and IDAT. The caller
    // must make `width` agree with the samples at the given bit depth and colour type.
    const QByteArray idat = qCompress(QByteArray(1, '\0') + samples).mid(4);
    return pngHeader(QSize(width, 1), bitDepth, colorType) + chunks + pngChunk("IDAT", idat) + pngChunk("IEND", {});
}

struct TiffEntry {
    quint16 tag;
    quint16 type;  // 3 SHORT, 4 LONG, 5 RATIONAL (each a numerator and a denominator in `values`), 7 bytes
    QList<quint32> values;
};

// A little-endian TIFF: the header, `data` at offset 8, then one directory of `entries` (in tag order),
// values that do not fit in an entry after it.
QByteArray tiffOf(const QByteArray& data, const QList<TiffEntry>& entries)
{
    QByteArray out("II*\0", 4);
    const quint32 directory = quint32(8 + data.size() + (data.size() % 2));
    appendLittle32(out, directory);
    out += data;
    if (out.size() % 2)
        out.append('\0');
    QByteArray outside;
    const quint32 outsideAt = directory + 2 + quint32(entries.size()) * 12 + 4;
    QByteArray table;
    appendLittle16(table, quint16(entries.size()));
    for (const TiffEntry& e : entries) {
        appendLittle16(table, e.tag);
        appendLittle16(table, e.type);
        // A RATIONAL takes two values, so its count is half the list. WhitePoint's four numbers
        // are a count of 2 and 16 bytes stored outside the entry.
        appendLittle32(table, quint32(e.type == 5 ? e.values.size() / 2 : e.values.size()));
        QByteArray values;
        for (quint32 v : e.values) {
            if (e.type == 7)
                values.append(char(v));
            else if (e.type == 3)
                appendLittle16(values, quint16(v));
            else
                appendLittle32(values, v);
        }
        if (values.size() <= 4) {
            table += values.leftJustified(4, '\0');
        } else {
            appendLittle32(table, outsideAt + quint32(outside.size()));
            outside += values;
        }
    }
    appendLittle32(table, 0);
    return out + table + outside;
}

}  // namespace

// Writes one 16-bit RGB row whose tRNS names a single key colour, so only pixels that match it
// exactly in red, green and blue are transparent. The pixels' own alpha is not written.
QByteArray rgb16PngWithKey(const QList<QRgba64>& pixels, QRgba64 key)
{
    QByteArray samples;
    for (const QRgba64& p : pixels) {
        appendBigEndian16(samples, p.red());
        appendBigEndian16(samples, p.green());
        appendBigEndian16(samples, p.blue());
    }
    QByteArray trns;
    appendBigEndian16(trns, key.red());
    appendBigEndian16(trns, key.green());
    appendBigEndian16(trns, key.blue());
    return onePngRow(int(pixels.size()), 16, 2, samples, pngChunk("tRNS", trns));
}

QByteArray greyPngWithGamma(const QByteArray& values, quint32 gamma)
{
    QByteArray gama;
    // The gAMA value is written big-endian exactly as given, with no scaling.
    appendBigEndian32(gama, gamma);
    return onePngRow(int(values.size()), 8, 0, values, pngChunk("gAMA", gama));
}

QByteArray greyPngWithProfile(const QByteArray& values, double gamma)
{
    // Little CMS is called twice: first with a null buffer to learn the size, then to fill the
    // buffer. iCCP holds the name "grey", a NUL, compression method 0 and the zlib stream.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    const QByteArray iccp = QByteArray("grey\0\0", 6) + qCompress(icc).mid(4);
    return onePngRow(int(values.size()), 8, 0, values, pngChunk("iCCP", iccp));
}

// Writes planar configuration 2, one strip per channel, with `rows` copies of the same pixel row.
// Three pixels and two rows without alpha make 12-byte planes at offsets 8, 20 and 32, since
// tiffOf puts the data at 8.
QByteArray planarTiff16(const QList<QRgba64>& pixels, bool alpha, int rows)
{
    const int channels = alpha ? 4 : 3;
    const quint32 width = quint32(pixels.size());
    const quint32 planeBytes = width * quint32(rows) * 2;
    QByteArray data;
    QList<quint32> offsets, counts;
    for (int c = 0; c < channels; ++c) {
        offsets << 8 + quint32(data.size());
        counts << planeBytes;
        for (int y = 0; y < rows; ++y) {
            for (const QRgba64& p : pixels)
                appendLittle16(data, c == 0 ? p.red() : c == 1 ? p.green() : c == 2 ? p.blue() : p.alpha());
        }
    }
    QList<TiffEntry> entries = {
        {256, 4, {width}}, {257, 4, {quint32(rows)}}, {258, 3, QList<quint32>(channels, 16)}, {259, 3, {1}},
        {262, 3, {2}}, {273, 4, offsets}, {277, 3, {quint32(channels)}}, {278, 4, {quint32(rows)}},
        {279, 4, counts}, {284, 3, {2}},
    };
    if (alpha)
        entries.append({338, 3, {2}});  // unassociated alpha
    return tiffOf(data, entries);
}

QByteArray labTiff(const QList<std::array<int, 3>>& lab, bool d65)
{
    QByteArray data;
    // a and b are written through char, so negative values are stored as their two's-complement
    // byte.
    for (const auto& [l, a, b] : lab)
        data.append(char(l)).append(char(a)).append(char(b));
    const quint32 width = quint32(lab.size());
    QList<TiffEntry> entries = {{256, 4, {width}}, {257, 4, {1}}, {258, 3, {8, 8, 8}}, {259, 3, {1}}, {262, 3, {8}},
                                {273, 4, {8}}, {277, 3, {3}}, {278, 4, {1}}, {279, 4, {width * 3}}, {284, 3, {1}}};
    if (d65)
        entries.append({318, 5, {3127, 10000, 3290, 10000}});  // WhitePoint x, y
    return tiffOf(data, entries);
}

QByteArray faxTiff(QSize size, const QByteArray& data)
{
    // The data becomes one strip at offset 8, exactly as given, with the byte count taken from its
    // length and 1 bit a sample.
    return tiffOf(data, {{256, 4, {quint32(size.width())}}, {257, 4, {quint32(size.height())}}, {258, 3, {1}},
                         {259, 3, {3}}, {262, 3, {0}}, {273, 4, {8}}, {277, 3, {1}},
                         {278, 4, {quint32(size.height())}}, {279, 4, {quint32(data.size())}}});
}

QByteArray detailedJpeg(bool progressive)
{
    QImage image(96, 64, QImage::Format_RGB32);
    // A linear congruential generator with a fixed seed gives the same noisy picture on every run.
    // The noise fills the scans with data and leaves room for withZeroedScanData to work.
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb((x * 4 + int(state >> 27)) & 0xff, (y * 4) & 0xff, int(state >> 24)));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray withZeroedScanData(const QByteArray& jpeg, int scan)
{
    // Each scan's data runs from the end of its header to the next marker that is not a stuffed byte or
    // a restart.
    qsizetype bestStart = -1, bestLength = 0;
    int index = 0;
    for (qsizetype sos = jpeg.indexOf("\xff\xda"); sos >= 0; sos = jpeg.indexOf("\xff\xda", sos + 2), ++index) {
        // The scan header's big-endian length, read from the two bytes after the marker, counts
        // those bytes too, so the scan data starts right after the header.
        const qsizetype start = sos + 2 + ((qsizetype(quint8(jpeg[sos + 2])) << 8) | quint8(jpeg[sos + 3]));
        qsizetype end = start;
        // The scan ends at 0xFF followed by a byte that is neither 0 (stuffing) nor 0xD0 to 0xD7
        // (a restart marker).
        while (end + 1 < jpeg.size()
               && !(quint8(jpeg[end]) == 0xff && quint8(jpeg[end + 1]) != 0 && (quint8(jpeg[end + 1]) & 0xf8) != 0xd0))
            ++end;
        // A negative `scan` chooses the longest scan. Otherwise the zero-based index is used, and
        // an index with no matching scan leaves the JPEG unchanged.
        if (scan < 0 ? end - start > bestLength : index == scan) {
            bestStart = start;
            bestLength = end - start;
        }
    }
    QByteArray out = jpeg;
    // Scans of 32 bytes or fewer are left alone. A 100-byte scan starting at s has bytes s+42 to
    // s+57 zeroed.
    if (bestLength > 32)
        std::fill_n(out.data() + bestStart + bestLength / 2 - 8, 16, '\0');
    return out;
}

namespace {

// A zlib stream written piece by piece, so that a large picture is never held uncompressed.
class Deflater {
public:
    // Uses compression level 6. Copies are deleted because the z_stream keeps internal state that
    // must be ended exactly once.
    Deflater() { deflateInit(&m_stream, 6); }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void add(QByteArrayView bytes) { run(bytes, Z_NO_FLUSH); }
    QByteArray finish()
    {
        run({}, Z_FINISH);
        return m_out;
    }

private:
    // Drains output through a 64 KiB buffer until deflate leaves room in it. At finish, the loop
    // also runs until no input is left. The result is a zlib stream with its header and Adler-32.
    void run(QByteArrayView bytes, int flush)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        m_stream.avail_in = uInt(bytes.size());
        char buffer[64 * 1024];
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, flush);
            m_out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (flush == Z_FINISH && m_stream.avail_in > 0));
    }

    z_stream m_stream{};
    QByteArray m_out;
};

QByteArray withBadCrc(QByteArray chunk)
{
    // XORs the last CRC byte with 0x5a so the chunk's stored CRC no longer matches.
    chunk[chunk.size() - 1] = char(chunk[chunk.size() - 1] ^ 0x5a);
    return chunk;
}

}  // namespace

// Each sample's high byte depends only on x and the channel, and its low byte also adds y, so each
// row down adds 1 to the low byte, wrapping within it. For example, x = 1, channel 0, y = 0 gives
// 0x070D.
quint16 deepSample(int x, int y, int channel)
{
    const int high = (x * 7 + channel * 85) & 0xff;
    const int low = (x * 13 + channel * 31 + y) & 0xff;
    return quint16(high << 8 | low);
}

QByteArray deepPng(QSize size, bool alpha)
{
    // Filtered with Up, every row after the first is the same few bytes: the rows differ by one in each
    // sample's low byte.
    const int channels = alpha ? 4 : 3;
    Deflater idat;
    QByteArray row;
    // The Up filter on the first row sees an all-zero previous row, so the first row is stored
    // raw.
    row.append(char(2));
    for (int x = 0; x < size.width(); ++x) {
        for (int c = 0; c < channels; ++c)
            appendBigEndian16(row, deepSample(x, 0, c));
    }
    idat.add(row);
    // Every later row is the same: each 16-bit sample differs from the one above by 0 in its high
    // byte and by 1 (mod 256) in its low byte, matching deepSample. The rows are streamed into the
    // Deflater, so no full image is ever built.
    QByteArray next(1, char(2));
    for (int i = 0; i < size.width() * channels; ++i)
        next.append(char(0)).append(char(1));
    for (int y = 1; y < size.height(); ++y)
        idat.add(next);
    // Colour type 6 is RGB with alpha and 2 is RGB, both at 16 bits.
    return pngHeader(size, 16, alpha ? 6 : 2) + pngChunk("IDAT", idat.finish()) + pngChunk("IEND", {});
}

QByteArray tiffDeclaring(QSize size)
{
    // One row of 0x80 bytes is compressed once. Every one-row strip points at that copy at offset
    // 8 with the same count, so the declared size can be huge while the file is tiny.
    const QByteArray compressed = qCompress(QByteArray(size.width(), '\x80'), 9).mid(4);
    const quint32 rows = quint32(size.height());
    return tiffOf(compressed, {{256, 4, {quint32(size.width())}}, {257, 4, {rows}}, {258, 3, {8}}, {259, 3, {8}},
                               {262, 3, {1}}, {273, 4, QList<quint32>(rows, 8)}, {277, 3, {1}}, {278, 4, {1}},
                               {279, 4, QList<quint32>(rows, quint32(compressed.size()))}});
}

QByteArray deepTiff(QSize size)
{
    QByteArray row;
    for (int x = 0; x < size.width(); ++x) {
        for (int c = 0; c < 3; ++c)
            appendLittle16(row, deepSample(x, 0, c));
    }
    // Only row 0 is built, so every row of the picture repeats it, unlike deepPng, whose rows step
    // by one.
    const QByteArray compressed = qCompress(row, 9).mid(4);  // a zlib stream, as Adobe's deflate holds it
    const quint32 rows = quint32(size.height());
    return tiffOf(compressed, {{256, 4, {quint32(size.width())}}, {257, 4, {rows}}, {258, 3, {16, 16, 16}},
                               {259, 3, {8}}, {262, 3, {2}}, {273, 4, QList<quint32>(rows, 8)}, {277, 3, {3}},
                               {278, 4, {1}}, {279, 4, QList<quint32>(rows, quint32(compressed.size()))},
                               {284, 3, {1}}});
}

QByteArray palettePng(const QByteArray& indices, int paletteSize, bool transparency, ChunkFlaw flaw)
{
    QByteArray palette;
    // Palette bytes go through char, so entries past 6 wrap modulo 256.
    for (int i = 0; i < paletteSize; ++i)
        palette.append(char(i * 40)).append(char(255 - i * 40)).append(char(100));
    // A one-byte tRNS makes palette index 0 fully transparent. Without transparency it is empty
    // and adds nothing.
    const QByteArray trns = transparency ? pngChunk("tRNS", QByteArray(1, '\0')) : QByteArray();
    const QByteArray idat = pngChunk("IDAT", qCompress(QByteArray(1, '\0') + indices).mid(4));
    const QByteArray header = pngHeader(QSize(int(indices.size()), 1), 8, 3) + pngChunk("PLTE", palette);
    // afterImageData moves tRNS behind IDAT, and badCrc keeps tRNS in place with a corrupted CRC.
    // none uses the usual order: PLTE, tRNS, IDAT.
    switch (flaw) {
    case ChunkFlaw::afterImageData:
        return header + idat + trns + pngChunk("IEND", {});
    case ChunkFlaw::badCrc:
        return header + withBadCrc(trns) + idat + pngChunk("IEND", {});
    case ChunkFlaw::none:
        break;
    }
    return header + trns + idat + pngChunk("IEND", {});
}

QByteArray greyPngWithFlawedGamma(const QByteArray& values, quint32 gamma, ChunkFlaw flaw)
{
    QByteArray gama;
    appendBigEndian32(gama, gamma);
    const QByteArray chunk = pngChunk("gAMA", gama);
    const QByteArray header = pngHeader(QSize(int(values.size()), 1), 8, 0);
    const QByteArray idat = pngChunk("IDAT", qCompress(QByteArray(1, '\0') + values).mid(4));
    // The gAMA chunk either follows IDAT, sits before it with a broken CRC, or sits before it
    // intact, as `flaw` chooses.
    if (flaw == ChunkFlaw::afterImageData)
        return header + idat + chunk + pngChunk("IEND", {});
    return header + (flaw == ChunkFlaw::badCrc ? withBadCrc(chunk) : chunk) + idat + pngChunk("IEND", {});
}

namespace {

// Lets Profile close Little CMS profiles on every return path.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile wideMatrixProfile(int curveEntries)
{
    // Each channel's curve a little different, so that the profile holds three of them.
    cmsToneCurve* curves[3] = {};
    // The table has at least two entries. Entry i maps i/(n−1) through gamma 1.8 + 0.01 × channel,
    // so with three entries the middle one of channel 0 is about 18820.
    std::vector<cmsUInt16Number> table(size_t(std::max(curveEntries, 2)));
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < table.size(); ++i) {
            const double x = double(i) / double(table.size() - 1);
            table[i] = cmsUInt16Number(std::lround(65535.0 * std::pow(x, 1.8 + 0.01 * c)));
        }
        curves[c] = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    }
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE adobe = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // The tone curves are released once the profile has been built from them.
    Profile profile(cmsCreateRGBProfile(&white, &adobe, curves));
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return profile;
}

QByteArray saved(void* profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// A sampler callback: each grid node's input is converted by the transform passed as cargo.
// Returning 1 lets sampling go on.
int sampleToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform)
{
    cmsDoTransform(transform, in, out, 1);
    return 1;
}

// A version 4 profile of `deviceClass` whose AToB0 is one lookup table from `channels` channels of `space`
// to L*a*b*, `gridPoints` to a channel, filled by `sample` with `toLab`, between tone curves that change
// nothing; described as `description`.
QByteArray lookupTableProfile(cmsProfileClassSignature deviceClass, cmsColorSpaceSignature space, int channels,
                              int gridPoints, cmsSAMPLER16 sample, cmsHTRANSFORM toLab, const char* description)
{
    // The pipeline runs identity curves, then the lookup table, then identity curves. The pipeline
    // and the description are freed only after the profile is saved. With 2 grid points and 4
    // channels the table has 16 nodes.
    Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), deviceClass);
    cmsSetColorSpace(profile.get(), space);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(channels), 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(gridPoints), cmsUInt32Number(channels), 3, nullptr);
    cmsStageSampleCLut16bit(table, sample, toLab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(channels), nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ()));
    cmsMLU* name = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(name, "en", "US", description);
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, name);
    const QByteArray bytes = saved(profile.get());
    cmsMLUfree(name);
    cmsPipelineFree(pipeline);
    return bytes;
}

}  // namespace

// A gridPoints of zero or less returns the matrix-and-curves profile itself. Otherwise each grid
// node is sent through a transform from the matrix profile to L*a*b*, and caching is turned off so
// every node is computed rather than reused.
QByteArray wideRgbProfile(int curveEntries, int gridPoints)
{
    Profile matrix = wideMatrixProfile(curveEntries);
    if (gridPoints <= 0)
        return saved(matrix.get());
    // The same colours as a table from the device's RGB to L*a*b*, the kind of profile a scanner or a
    // printer's proof carries.
    Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM toLab = cmsCreateTransform(matrix.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    const QByteArray bytes = lookupTableProfile(cmsSigInputClass, cmsSigRgbData, 3, gridPoints, sampleToLab, toLab,
                                                "Wide RGB table");
    cmsDeleteTransform(toLab);
    return bytes;
}

namespace {

// Plain inks (0 no ink, 65535 full) as the RGB they would print, its channels turned one place (red shows
// green's, green blue's, blue red's), in L*a*b*.
int sampleTurnedInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    // Each RGB channel is what one ink and the black ink leave uncovered. Full cyan (in[0] =
    // 65535) with no other ink gives RGB {65535, 65535, 0}, and black at 32768 with no other ink
    // halves every channel to 32767.
    const auto left = [&](int ink) { return (65535.0 - in[ink]) * (65535.0 - in[3]) / 65535.0; };
    const cmsUInt16Number rgb[3] = {cmsUInt16Number(std::lround(left(1))), cmsUInt16Number(std::lround(left(2))),
                                    cmsUInt16Number(std::lround(left(0)))};
    cmsDoTransform(toLab, rgb, out, 1);
    return 1;
}

}  // namespace

QByteArray turnedInksCmykProfile()
{
    // sRGB supplies the RGB meaning of the turned inks, and the table has 2 grid points on each of
    // its 4 channels.
    Profile srgb(cmsCreate_sRGBProfile());
    Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    const QByteArray bytes = lookupTableProfile(cmsSigOutputClass, cmsSigCmykData, 4, 2, sampleTurnedInks, toLab,
                                                "Turned inks");
    cmsDeleteTransform(toLab);
    return bytes;
}

QByteArray cmykJpeg(QSize size, bool progressive, const std::function<std::array<uchar, 4>(int x, int y)>& inksAt)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long bytes = 0;
    // libjpeg allocates the memory buffer, which is copied into the QByteArray and then released
    // with std::free.
    jpeg_mem_dest(&info, &buffer, &bytes);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCCK);  // with Adobe's marker, as Photoshop writes CMYK
    // Quality 100 with baseline forced to TRUE. The loop below sets sampling factors of 1 for
    // every component, so nothing is subsampled.
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(size.width()) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < size.width(); ++x) {
            // inksAt is called for every pixel of each scanline, with y taken from next_scanline,
            // and each row is written as soon as it is filled.
            const std::array<uchar, 4> inks = inksAt(x, int(info.next_scanline));
            for (int c = 0; c < 4; ++c)
                row[size_t(4 * x + c)] = uchar(255 - inks[size_t(c)]);  // stored inverted, as Adobe's are
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(bytes));
    std::free(buffer);
    return jpeg;
}

QByteArray cmykBlocksJpeg(const std::array<std::array<uchar, 4>, 6>& inks)
{
    // Six 16×16 blocks, three across and two down. Pixel (20, 17) falls in block 1 + 3 = 4.
    return cmykJpeg(QSize(48, 32), false, [&](int x, int y) { return inks[size_t((x / 16) + 3 * (y / 16))]; });
}

QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile, int segmentBytes, int beforeFrame)
{
    // Accepts a baseline frame or, failing that, a progressive one. Empty when neither is found or
    // when segmentBytes is outside 1 to 65519, since 2 + 14 + 65519 is the largest length field,
    // 65535.
    qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        frame = jpeg.indexOf(QByteArray("\xff\xc2", 2));
    if (frame < 0 || segmentBytes < 1 || segmentBytes > 65519)
        return {};
    const qsizetype afterFrame = frame + 2 + ((qsizetype(quint8(jpeg[frame + 2])) << 8) | quint8(jpeg[frame + 3]));
    // Splits the profile into APP2 segments with 1-based sequence numbers. The first `beforeFrame`
    // segments go right after SOI and the rest right after the frame header. A 1000-byte profile
    // with 400-byte segments gives parts of 400, 400 and 200. An empty profile adds no segments.
    const int count = int((profile.size() + segmentBytes - 1) / segmentBytes);
    QByteArray before, after;
    for (int i = 0; i < count; ++i) {
        const QByteArray part = profile.mid(qsizetype(i) * segmentBytes, segmentBytes);
        QByteArray segment("\xff\xe2", 2);
        appendBigEndian16(segment, quint16(2 + 14 + part.size()));
        segment += QByteArray("ICC_PROFILE\0", 12);
        segment.append(char(i + 1)).append(char(count));
        segment += part;
        (i < beforeFrame ? before : after) += segment;
    }
    return jpeg.left(2) + before + jpeg.mid(2, afterFrame - 2) + after + jpeg.mid(afterFrame);
}

QByteArray withPngProfile(const QByteArray& png, const QByteArray& profile)
{
    // The profile goes into iCCP under the name "wide", after a NUL and compression method 0,
    // placed directly after IHDR.
    return withPngChunk(png, "iCCP", QByteArray("wide\0\0", 6) + qCompress(profile).mid(4));
}

QByteArray blocksJpeg()
{
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200),
                            qRgb(128, 128, 128), qRgb(240, 200, 40), qRgb(60, 120, 180)};
    QImage image(48, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < 6; ++i)
        painter.fillRect((i % 3) * 16, (i / 3) * 16, 16, 16, QColor(colours[i]));
    // Painting is ended before the image is written, so every block has been filled.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray planarPremultipliedTiff16(const QList<QRgba64>& pixels, int width, int height, bool tiled)
{
    constexpr int tile = 16;
    // Tiles are 16×16, so width 20 and height 10 give 2 tiles across and 1 down. With four
    // channels that is 8 tiles of 512 bytes. Without tiling, each channel is a single strip.
    const int across = tiled ? (width + tile - 1) / tile : 1;
    const int down = tiled ? (height + tile - 1) / tile : 1;
    const int pieceWidth = tiled ? tile : width;
    const int pieceHeight = tiled ? tile : height;
    QByteArray data;
    QList<quint32> offsets, counts;
    for (int c = 0; c < 4; ++c) {
        for (int ty = 0; ty < down; ++ty) {
            for (int tx = 0; tx < across; ++tx) {
                offsets << 8 + quint32(data.size());
                counts << quint32(pieceWidth * pieceHeight * 2);
                for (int y = ty * pieceHeight; y < (ty + 1) * pieceHeight; ++y) {
                    for (int x = tx * pieceWidth; x < (tx + 1) * pieceWidth; ++x) {
                        // Pixels repeat along diagonals as pixels[(x + y) mod count]. Tile padding
                        // outside the image is all zero.
                        const QRgba64 p = x < width && y < height ? pixels[(x + y) % pixels.size()] : QRgba64();
                        appendLittle16(data, c == 0 ? p.red() : c == 1 ? p.green() : c == 2 ? p.blue() : p.alpha());
                    }
                }
            }
        }
    }
    QList<TiffEntry> entries = {{256, 4, {quint32(width)}}, {257, 4, {quint32(height)}}, {258, 3, {16, 16, 16, 16}},
                                {259, 3, {1}}, {262, 3, {2}}};
    // Entries are appended in tag order, so strip entries are interleaved without tiling and tile
    // entries added after planar configuration with tiling.
    if (!tiled)
        entries.append({273, 4, offsets});
    entries.append({277, 3, {4}});
    if (!tiled)
        entries += QList<TiffEntry>{{278, 4, {quint32(height)}}, {279, 4, counts}};
    entries.append({284, 3, {2}});
    if (tiled)
        entries += QList<TiffEntry>{{322, 3, {tile}}, {323, 3, {tile}}, {324, 4, offsets}, {325, 4, counts}};
    entries.append({338, 3, {1}});  // associated alpha
    return tiffOf(data, entries);
}

QList<QByteArray> pngChunkTypes(const QByteArray& png)
{
    QList<QByteArray> types;
    qsizetype at = 8;
    // Walks chunks from just after the signature, 12 + length bytes at a time, and stops when
    // fewer than 8 bytes remain. A truncated last chunk is still listed. blackPng, for example,
    // yields IHDR, IDAT, IEND.
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        types << png.mid(at + 4, 4);
        at += 12 + qsizetype(length);
    }
    return types;
}

QByteArray tiffOfSamples(const TiffLayout& layout, const std::function<quint16(int x, int y, int channel)>& sample,
                         const QByteArray& profile)
{
    const int width = layout.size.width(), height = layout.size.height();
    const int pieceWidth = layout.tile > 0 ? layout.tile : width;
    const int pieceHeight = layout.tile > 0 ? layout.tile : height;
    // Without tiles, the whole image is one piece. Planar layouts repeat every piece once per
    // channel, with one sample a pixel.
    const int across = (width + pieceWidth - 1) / pieceWidth;
    const int down = (height + pieceHeight - 1) / pieceHeight;
    const int planes = layout.planar ? layout.samples : 1;
    const int perPixel = layout.planar ? 1 : layout.samples;
    QByteArray data;
    QList<quint32> offsets, counts;
    for (int plane = 0; plane < planes; ++plane) {
        for (int ty = 0; ty < down; ++ty) {
            for (int tx = 0; tx < across; ++tx) {
                offsets << 8 + quint32(data.size());
                const qsizetype start = data.size();
                for (int y = ty * pieceHeight; y < (ty + 1) * pieceHeight; ++y) {
                    // Each row of a piece starts on a byte: bits are packed from the high one.
                    quint32 bits = 0;
                    int pending = 0;
                    for (int x = tx * pieceWidth; x < (tx + 1) * pieceWidth; ++x) {
                        for (int c = 0; c < perPixel; ++c) {
                            const int channel = layout.planar ? plane : c;
                            const quint16 v = x < width && y < height ? sample(x, y, channel) : 0;
                            if (layout.bits == 16) {
                                appendLittle16(data, v);
                            } else if (layout.bits == 8) {
                                data.append(char(v));
                            } else {
                                // Layouts other than 8 or 16 bits pack one bit a sample from the
                                // high bit. Samples 1, 0, 1 followed by the row's end give 0b101
                                // shifted left by 5, which is 0xA0.
                                bits = bits << 1 | (v & 1);
                                if (++pending == 8) {
                                    data.append(char(bits));
                                    bits = 0;
                                    pending = 0;
                                }
                            }
                        }
                    }
                    if (pending > 0)
                        data.append(char(bits << (8 - pending)));
                }
                // Byte counts are measured from what was written, so the padding at the end of
                // rows is included.
                counts << quint32(data.size() - start);
            }
        }
    }
    const auto many = [](int count, quint32 value) { return QList<quint32>(count, value); };
    QList<TiffEntry> entries = {{256, 4, {quint32(width)}}, {257, 4, {quint32(height)}},
                                {258, 3, many(layout.samples, quint32(layout.bits))}, {259, 3, {1}},
                                {262, 3, {quint32(layout.photometric)}}};
    if (layout.tile == 0)
        entries.append({273, 4, offsets});
    entries.append({277, 3, {quint32(layout.samples)}});
    if (layout.tile == 0)
        entries += QList<TiffEntry>{{278, 4, {quint32(height)}}, {279, 4, counts}};
    entries.append({284, 3, {layout.planar ? 2u : 1u}});
    if (layout.tile > 0) {
        entries += QList<TiffEntry>{{322, 4, {quint32(layout.tile)}}, {323, 4, {quint32(layout.tile)}},
                                    {324, 4, offsets}, {325, 4, counts}};
    }
    // A negative extraSample writes no extra-sample entry. A non-empty profile is stored as a
    // byte-type entry, which tiffOf puts after the directory.
    if (layout.extraSample >= 0)
        entries.append({338, 3, {quint32(layout.extraSample)}});
    if (!profile.isEmpty()) {
        QList<quint32> bytes;
        for (const char b : profile)
            bytes << quint8(b);
        entries.append({34675, 7, bytes});
    }
    return tiffOf(data, entries);
}

// Follows the header to the first directory and overwrites the 4-byte value field of the first
// entry with `tag`. SHORT entries get 16 bits in the first half. For values stored outside the
// entry, the field overwritten is their offset. Empty when no entry has the tag.
QByteArray withTiffValue(const QByteArray& tiff, quint16 tag, quint32 value)
{
    QByteArray out = tiff;
    const quint32 directory = qFromLittleEndian<quint32>(out.constData() + 4);
    const quint16 count = qFromLittleEndian<quint16>(out.constData() + directory);
    for (quint16 i = 0; i < count; ++i) {
        char* entry = out.data() + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != tag)
            continue;
        if (qFromLittleEndian<quint16>(entry + 2) == 3)
            qToLittleEndian(quint16(value), entry + 8);
        else
            qToLittleEndian(value, entry + 8);
        return out;
    }
    return {};
}

QByteArray withBadImageDataCheck(const QByteArray& png)
{
    // The zlib stream of the only IDAT ends with its Adler-32; the chunk's own CRC is made right again, so
    // that only zlib's check fails.
    const qsizetype at = png.indexOf("IDAT") - 4;
    if (at < 0)
        return {};
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    QByteArray body = png.mid(at + 4, 4 + qsizetype(length));
    // Flips the stream's last Adler-32 byte, then writes a CRC over the changed body so the chunk
    // still checks out.
    body[body.size() - 1] = char(body[body.size() - 1] ^ 0x5a);
    QByteArray chunk;
    appendBigEndian32(chunk, length);
    chunk += body;
    appendBigEndian32(chunk, crc32(body));
    return png.left(at) + chunk + png.mid(at + 12 + qsizetype(length));
}

// Builds the same grey profile as greyPngWithProfile but returns the raw ICC bytes, ready for
// callers to compress or embed.
QByteArray greyProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    return icc;
}

QByteArray greyAlphaPngWithProfile(const QList<std::pair<quint16, quint16>>& pixels, int bits, double gamma)
{
    QByteArray samples;
    for (const auto& [grey, alpha] : pixels) {
        // Colour type 4 is grey with alpha. At 16 bits both samples are big-endian. Any other
        // depth writes the low byte of each sample.
        if (bits == 16) {
            appendBigEndian16(samples, grey);
            appendBigEndian16(samples, alpha);
        } else {
            samples.append(char(grey)).append(char(alpha));
        }
    }
    const QByteArray iccp = QByteArray("grey\0\0", 6) + qCompress(greyProfile(gamma)).mid(4);
    return onePngRow(int(pixels.size()), bits, 4, samples, pngChunk("iCCP", iccp));
}

QByteArray greyKeyPngWithProfile(const QByteArray& values, uchar key, double gamma)
{
    QByteArray trns;
    // A grey tRNS holds one 16-bit sample, so pixels equal to `key` are transparent. iCCP comes
    // before tRNS, and both precede IDAT.
    appendBigEndian16(trns, key);
    const QByteArray iccp = QByteArray("grey\0\0", 6) + qCompress(greyProfile(gamma)).mid(4);
    return onePngRow(int(values.size()), 8, 0, values, pngChunk("iCCP", iccp) + pngChunk("tRNS", trns));
}

QByteArray withProfileField(const QByteArray& profile, int offset, quint32 value)
{
    QByteArray out = profile;
    // Empty when the 4-byte field would run past the end. Otherwise the value is written
    // big-endian, as ICC header fields are.
    if (offset + 4 > out.size())
        return {};
    qToBigEndian(value, out.data() + offset);
    return out;
}

}  // namespace corvalume::fixtures
