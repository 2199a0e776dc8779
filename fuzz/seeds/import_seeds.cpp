// Writes the import tests' image fixtures into a folder as seeds of fuzz_import, each behind the byte that
// sends it to the decoder: files that other libraries read wrongly or only in part, as a start for the
// fuzzer's own variations.
//   fuzz_import_seeds FOLDER
#include "ImportFixtures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <utility>
#include <vector>

using namespace corvalume;
namespace fx = corvalume::fixtures;

// Every fixture seed is written as its own file, named after its entry, into FOLDER.
int main(int argc, char** argv)
{
    // The fixtures are built while a QGuiApplication exists; the offscreen platform lets it start
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // QGuiApplication removes the Qt options it recognises from argc and argv, so this checks only
    // the remaining arguments.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_import_seeds FOLDER\n");
        // Exits with 2 on wrong usage and with 1 when a seed cannot be written.
        return 2;
    }
    // The folder is not created here; if it does not exist, opening the first seed fails and the
    // program exits with 1.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The second pixel of row has the same high bytes as key but different low bytes, so it
    // matches the key only when each channel is cut to its high byte.
    const QRgba64 key = QRgba64::fromRgba64(0x1234, 0x5678, 0x9abc, 0xffff);
    const QList<QRgba64> row = {key, QRgba64::fromRgba64(0x12ff, 0x56ff, 0x9aff, 0xffff),
                                QRgba64::fromRgba64(0xffff, 0, 0x8000, 0x4000)};
    // Built once and reused below, whole, cut to a fraction, and with zeroed scan data.
    const QByteArray baseline = fx::detailedJpeg(false);
    const QByteArray progressive = fx::detailedJpeg(true);
    const QByteArray blocks = fx::blocksJpeg();
    const QByteArray profile = fx::wideRgbProfile(256);
    const QList<QRgba64> premultiplied = {QRgba64::fromRgba64(0x0080, 0x0040, 0x0101, 0x0101),
                                          QRgba64::fromRgba64(0x7fff, 0x4000, 0x0000, 0x8000),
                                          QRgba64::fromRgba64(0, 0, 0, 0)};
    // Each sample depends on position and channel, kept to 16 bits; for example x = 1, y = 2, c =
    // 0 gives 997 + 262 = 1259.
    const auto sample = [](int x, int y, int c) { return quint16((x * 997 + y * 131 + c * 4099) & 0xffff); };
    const QByteArray inks = fx::turnedInksCmykProfile();
    // The names become the file names, so two entries with the same name would overwrite each
    // other.
    const std::vector<std::pair<const char*, QByteArray>> seeds = {
        {"png-huge-itxt", fx::pngDeclaringChunk("iTXt", 0x40000000u)},
        {"png-rgb16-key", fx::rgb16PngWithKey(row, key)},
        {"png-grey-gamma", fx::greyPngWithGamma(QByteArray("\x00\x40\x80\xff", 4), 100000)},
        {"png-grey-profile", fx::greyPngWithProfile(QByteArray("\x00\x80\xff", 3), 1.0)},
        {"tiff-planar16-rgb", fx::planarTiff16(row, false)},
        {"tiff-planar16-rgba", fx::planarTiff16(row, true)},
        {"tiff-lab", fx::labTiff({{255, 0, 0}, {128, 20, -20}})},
        {"tiff-fax", fx::faxTiff(QSize(64, 8), QByteArray(64, '\x5a'))},
        {"jpeg-baseline", baseline},
        {"jpeg-baseline-cut", baseline.left(baseline.size() / 2)},
        {"jpeg-baseline-zeroed", fx::withZeroedScanData(baseline)},
        {"jpeg-progressive", progressive},
        {"jpeg-progressive-cut", progressive.left(progressive.size() * 9 / 10)},
        {"jpeg-progressive-zeroed", fx::withZeroedScanData(progressive, 0)},
        {"jpeg-exif-rotated", fx::withExifOrientation(fx::encoded(fx::quarters(24, 16), "jpeg"), 6)},
        // (A 16-bit PNG large enough to be cut to 8 bits does not fit the fuzzer's longest input.)
        {"png-rgb16-600x400", fx::deepPng(QSize(600, 400), false)},
        {"png-rgba16-600x400", fx::deepPng(QSize(600, 400), true)},
        {"tiff-rgb16-6000x4000", fx::deepTiff(QSize(6000, 4000))},
        {"png-palette-index-past", fx::palettePng(QByteArray("\x00\x01\x07", 3), 4)},
        {"png-palette-trns", fx::palettePng(QByteArray("\x00\x01", 2), 4, true)},
        {"png-trns-after-idat", fx::palettePng(QByteArray("\x00\x01", 2), 4, true, fx::ChunkFlaw::afterImageData)},
        {"png-trns-bad-crc", fx::palettePng(QByteArray("\x00\x01", 2), 4, true, fx::ChunkFlaw::badCrc)},
        {"png-gama-bad-crc", fx::greyPngWithFlawedGamma(QByteArray("\x00\x80", 2), 100000, fx::ChunkFlaw::badCrc)},
        {"jpeg-profile-table-in-segments", fx::withJpegProfile(blocks, fx::wideRgbProfile(256, 17), 8000)},
        {"jpeg-profile-after-frame", fx::withJpegProfile(blocks, profile, 65519, 0)},
        {"jpeg-profile-split-by-frame", fx::withJpegProfile(blocks, profile, int(profile.size() / 2 + 1), 1)},
        {"jpeg-profile-twice", fx::withJpegProfile(fx::withJpegProfile(blocks, profile), profile, 65519, 0)},
        {"jpeg-cmyk-profile", fx::withJpegProfile(fx::cmykBlocksJpeg({}), fx::turnedInksCmykProfile())},
        {"jpeg-65535x65535", fx::jpegDeclaring(QSize(65535, 65535))},
        {"tiff-without-its-pixels", fx::tiffWithoutItsPixels(QSize(65535, 900))},
        {"tiff-tiled-planar16-associated", fx::planarPremultipliedTiff16(premultiplied, 40, 20, true)},
        {"tiff-strips-planar16-associated", fx::planarPremultipliedTiff16(premultiplied, 40, 20, false)},
        // Tiled pictures small enough that one bit of a tile's size is a likely mutation: one tile each.
        {"tiff-one-tile8-grey", fx::tiffOfSamples({QSize(16, 13), 8, 1, 1, false, 16}, sample)},
        {"tiff-one-tile16-grey", fx::tiffOfSamples({QSize(16, 13), 16, 1, 1, false, 16}, sample)},
        {"tiff-one-tile-bilevel", fx::tiffOfSamples({QSize(16, 13), 1, 1, 0, false, 16}, sample)},
        {"tiff-tiled8-rgb", fx::tiffOfSamples({QSize(20, 13), 8, 3, 2, false, 16}, sample)},
        {"tiff-tiled16-rgb", fx::tiffOfSamples({QSize(20, 13), 16, 3, 2, false, 16}, sample)},
        {"tiff-tiled16-rgba-planar", fx::tiffOfSamples({QSize(20, 13), 16, 4, 2, true, 16, 2}, sample)},
        {"tiff-tiled8-grey-alpha", fx::tiffOfSamples({QSize(20, 13), 8, 2, 1, false, 16, 2}, sample)},
        {"tiff-tiled-bilevel", fx::tiffOfSamples({QSize(40, 37), 1, 1, 0, false, 16}, sample)},
        {"tiff-grey-alpha", fx::tiffOfSamples({QSize(20, 13), 8, 2, 1, false, 0, 2}, sample)},
        {"tiff-cmyk8-profile", fx::tiffOfSamples({QSize(6, 4), 8, 4, 5}, sample, inks)},
        {"tiff-cmyk16-planar-profile", fx::tiffOfSamples({QSize(6, 4), 16, 4, 5, true}, sample, inks)},
        {"tiff-cmyk8-tiled-profile", fx::tiffOfSamples({QSize(6, 4), 8, 4, 5, false, 16}, sample, inks)},
        {"png-grey-alpha-profile", fx::greyAlphaPngWithProfile({{0, 255}, {0x80, 0x80}}, 8, 1.0)},
        {"png-grey-key-profile", fx::greyKeyPngWithProfile(QByteArray("\x00\x80\xff", 3), 0xff, 1.0)},
        {"jpeg-profile-intent-out-of-range", fx::withJpegProfile(blocks, fx::withProfileField(profile, 64, 0x10000))},
    };
    // Seeds are written in list order; a failure stops the loop and leaves the seeds already
    // written in place.
    for (const auto& [name, bytes] : seeds) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        // The leading zero byte has its low bit clear, so fuzz_import passes everything after it
        // to the decoder with the full input budget. An empty fixture counts as a failure before
        // any file is opened, and opening for writing truncates an existing file of that name.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(QByteArray(1, '\0') + bytes) < 0) {
            std::fprintf(stderr, "could not write the seed %s\n", name);
            return 1;
        }
    }
    // Reached only when every seed was written.
    return 0;
}
