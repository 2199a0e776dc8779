#include "ImportFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>

#include <lcms2.h>

namespace corvalume::fixtures {

namespace {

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

QByteArray pngChunk(QByteArrayView type, QByteArrayView data)
{
    QByteArray chunk;
    appendBigEndian32(chunk, quint32(data.size()));
    QByteArray body = type.toByteArray() + data.toByteArray();
    chunk += body;
    appendBigEndian32(chunk, crc32(body));
    return chunk;
}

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
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::white);
    return image;
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("II*\0", 4);
    appendLittle32(tiff, 8);   // first directory right after the header
    appendLittle16(tiff, 1);   // one entry
    appendLittle16(tiff, 0x0112);
    appendLittle16(tiff, 3);   // SHORT
    appendLittle32(tiff, 1);
    appendLittle16(tiff, quint16(orientation));
    appendLittle16(tiff, 0);
    appendLittle32(tiff, 0);   // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray withPngText(const QByteArray& png, const QByteArray& keyword, const QByteArray& text)
{
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    return png.left(afterHeader) + pngChunk("tEXt", keyword + '\0' + text) + png.mid(afterHeader);
}

QByteArray grayTiff(const QList<QSize>& pages, uchar value)
{
    QByteArray out("II*\0", 4);
    appendLittle32(out, 0);  // patched below: offset of the first directory
    qsizetype pointerToPatch = 4;
    for (const QSize& size : pages) {
        const quint32 pixelOffset = quint32(out.size());
        out.append(QByteArray(qsizetype(size.width()) * size.height(), char(value)));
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

QByteArray tiffDeclaring(QSize size)
{
    QByteArray tiff = grayTiff({QSize(4, 4)});
    // Width and height are the first two entries of the directory that follows the 16 pixels.
    const qsizetype entries = 8 + 16 + 2;
    qToLittleEndian(quint32(size.width()), tiff.data() + entries + 8);
    qToLittleEndian(quint32(size.height()), tiff.data() + entries + 12 + 8);
    return tiff;
}

QByteArray blackPng(QSize size)
{
    const qsizetype rowBytes = 1 + (size.width() + 7) / 8;  // filter byte, then one bit per pixel
    const QByteArray zlibStream = qCompress(QByteArray(rowBytes * size.height(), '\0')).mid(4);
    return pngHeader(size, 1, 0) + pngChunk("IDAT", zlibStream) + pngChunk("IEND", {});
}

QByteArray pngDeclaring(QSize size)
{
    return pngHeader(size, 8, 2) + pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {});
}

QByteArray jpegDeclaring(QSize size)
{
    QByteArray jpeg = encoded(quarters(16, 16), "jpeg");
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
    for (int y = 0; y < size.height(); ++y)
        appendLittle32(out, rowOffset);
    const quint32 countsOffset = quint32(out.size());
    for (int y = 0; y < size.height(); ++y)
        appendLittle32(out, quint32(row.size()));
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
    writer.setProgressiveScanWrite(true);
    if (!writer.write(quarters(16, 16)))
        return {};
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc2", 2));
    if (frame < 0 || !bytes.endsWith("\xff\xd9"))
        return {};
    qToBigEndian(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian(quint16(size.width()), bytes.data() + frame + 7);
    // A refinement scan of the first component's AC coefficients with no data at all.
    const QByteArray emptyScan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x10", 10);
    bytes.chop(2);
    return bytes + emptyScan.repeated(extraScans) + "\xff\xd9";
}

QByteArray heicDeclaring(QSize size)
{
    // heif-enc stores a grid of tiles: every image size box (tile and grid) says `size`.
    QByteArray file = heic({quarters(64, 48)});
    for (qsizetype box = file.indexOf("ispe"); box >= 0; box = file.indexOf("ispe", box + 4)) {
        qToBigEndian(quint32(size.width()), file.data() + box + 8);
        qToBigEndian(quint32(size.height()), file.data() + box + 12);
    }
    return file;
}

QByteArray pngDeclaringChunk(const QByteArray& type, quint32 length)
{
    QByteArray chunk;
    appendBigEndian32(chunk, length);
    return pngHeader(QSize(1, 1), 8, 0) + chunk + type + "abcd";
}

QByteArray withPngChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data)
{
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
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
    const QByteArray idat = qCompress(QByteArray(1, '\0') + samples).mid(4);
    return pngHeader(QSize(width, 1), bitDepth, colorType) + chunks + pngChunk("IDAT", idat) + pngChunk("IEND", {});
}

struct TiffEntry {
    quint16 tag;
    quint16 type;  // 3 SHORT, 4 LONG, 5 RATIONAL (each a numerator and a denominator in `values`)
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
        appendLittle32(table, quint32(e.type == 5 ? e.values.size() / 2 : e.values.size()));
        QByteArray values;
        for (quint32 v : e.values) {
            if (e.type == 3)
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
    appendBigEndian32(gama, gamma);
    return onePngRow(int(values.size()), 8, 0, values, pngChunk("gAMA", gama));
}

QByteArray greyPngWithProfile(const QByteArray& values, double gamma)
{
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
    return tiffOf(data, {{256, 4, {quint32(size.width())}}, {257, 4, {quint32(size.height())}}, {258, 3, {1}},
                         {259, 3, {3}}, {262, 3, {0}}, {273, 4, {8}}, {277, 3, {1}},
                         {278, 4, {quint32(size.height())}}, {279, 4, {quint32(data.size())}}});
}

QByteArray detailedJpeg(bool progressive)
{
    QImage image(96, 64, QImage::Format_RGB32);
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
        const qsizetype start = sos + 2 + ((qsizetype(quint8(jpeg[sos + 2])) << 8) | quint8(jpeg[sos + 3]));
        qsizetype end = start;
        while (end + 1 < jpeg.size()
               && !(quint8(jpeg[end]) == 0xff && quint8(jpeg[end + 1]) != 0 && (quint8(jpeg[end + 1]) & 0xf8) != 0xd0))
            ++end;
        if (scan < 0 ? end - start > bestLength : index == scan) {
            bestStart = start;
            bestLength = end - start;
        }
    }
    QByteArray out = jpeg;
    if (bestLength > 32)
        std::fill_n(out.data() + bestStart + bestLength / 2 - 8, 16, '\0');
    return out;
}

QList<QByteArray> pngChunkTypes(const QByteArray& png)
{
    QList<QByteArray> types;
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        types << png.mid(at + 4, 4);
        at += 12 + qsizetype(length);
    }
    return types;
}

}  // namespace corvalume::fixtures
