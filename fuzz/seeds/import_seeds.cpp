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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_import_seeds FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QRgba64 key = QRgba64::fromRgba64(0x1234, 0x5678, 0x9abc, 0xffff);
    const QList<QRgba64> row = {key, QRgba64::fromRgba64(0x12ff, 0x56ff, 0x9aff, 0xffff),
                                QRgba64::fromRgba64(0xffff, 0, 0x8000, 0x4000)};
    const QByteArray baseline = fx::detailedJpeg(false);
    const QByteArray progressive = fx::detailedJpeg(true);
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
    };
    for (const auto& [name, bytes] : seeds) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(QByteArray(1, '\0') + bytes) < 0) {
            std::fprintf(stderr, "could not write the seed %s\n", name);
            return 1;
        }
    }
    return 0;
}
