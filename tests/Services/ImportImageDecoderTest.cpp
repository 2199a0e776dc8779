#include "Services/ImportImageDecoder.h"

#include "ImportFixtures.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Services/CaptureImportService.h"
#include "Support/ImageFileDecoding.h"
#include "Support/PngEncoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalume;
namespace fx = corvalume::fixtures;

namespace {

// One file and what the import must make of it: a refusal, or pixels (of the decoded picture and of
// the PNG kept) that the check compares.
struct FileCase {
    std::string name;
    QByteArray bytes;
    std::optional<CaptureImportError> refusal;
    std::function<void(const ImportImageDecoder::DecodedImage&)> check;
    // For a PNG: the most memory libpng may hold while reading it.
    qint64 libpngPeakBound = -1;
};

QRgba64 rgba64(quint16 r, quint16 g, quint16 b, quint16 a = 0xffff)
{
    return QRgba64::fromRgba64(r, g, b, a);
}

// Each pixel of the picture's first row equals `expected` (16-bit channels), both as decoded and as
// read back from the PNG kept.
auto firstRowIs(QList<QRgba64> expected, int tolerance = 0)
{
    return [expected, tolerance](const ImportImageDecoder::DecodedImage& decoded) {
        const QImage kept = QImage::fromData(decoded.pngData, "PNG");
        for (const QImage& image : {decoded.image, kept}) {
            ASSERT_EQ(image.width(), expected.size());
            for (int x = 0; x < image.width(); ++x) {
                SCOPED_TRACE(x);
                const QRgba64 got = image.pixelColor(x, 0).rgba64();
                const QRgba64 want = expected[x];
                EXPECT_NEAR(got.red(), want.red(), tolerance);
                EXPECT_NEAR(got.green(), want.green(), tolerance);
                EXPECT_NEAR(got.blue(), want.blue(), tolerance);
                EXPECT_NEAR(got.alpha(), want.alpha(), tolerance);
            }
        }
    };
}

auto eightBit(int r, int g, int b)
{
    return rgba64(quint16(r * 257), quint16(g * 257), quint16(b * 257));
}

// The gAMA value of a PNG, or 0.
quint32 pngGamma(const QByteArray& png)
{
    const qsizetype at = png.indexOf("gAMA");
    return at >= 4 && at + 8 <= png.size() ? qFromBigEndian<quint32>(png.constData() + at + 4) : 0;
}

TEST(ImportImageDecoding, TableOfFiles)
{
    const LibheifDecoder heif;
    const ImportImageDecoder decoder(heif);
    std::vector<FileCase> cases;

    // Chunks that declare more bytes than the file holds: refused before libpng allocates for them.
    for (const QByteArray type : {"iTXt", "zTXt", "tEXt", "sPLT", "iCCP"}) {
        for (const quint32 length : {0x40000000u, 0x7fffffffu}) {
            cases.push_back({"png declaring a " + type.toStdString() + " of " + std::to_string(length) + " bytes",
                             fx::pngDeclaringChunk(type, length), CaptureImportError::invalidImage, {}, 1024 * 1024});
        }
    }
    // A text chunk that is there is stepped over, never held.
    const QByteArray smallPng = fx::rgb16PngWithKey({rgba64(1, 2, 3)}, rgba64(9, 9, 9));
    cases.push_back({"png with 8 MiB of iTXt", fx::withPngChunk(smallPng, "iTXt", QByteArray(8 << 20, 'x')), {},
                     firstRowIs({rgba64(1, 2, 3)}), 1024 * 1024});

    // The key colour is compared at 16 bits: only the exact colour is transparent.
    const QRgba64 key = rgba64(0x1234, 0x5678, 0x9abc);
    const QList<QRgba64> keyed = {key, rgba64(0x12ff, 0x56ff, 0x9aff), rgba64(0xffff, 0, 0x8000), key,
                                  rgba64(0x1234, 0x5678, 0x9abd)};
    QList<QRgba64> keyedOut = keyed;
    keyedOut[0] = keyedOut[3] = rgba64(0x1234, 0x5678, 0x9abc, 0);
    cases.push_back({"16-bit rgb png whose key colour is present", fx::rgb16PngWithKey(keyed, key), {},
                     firstRowIs(keyedOut)});

    // A grey picture of linear light keeps its samples and says so in the PNG kept.
    cases.push_back({"grey png with gAMA 1.0", fx::greyPngWithGamma(QByteArray("\x00\x40\x80\xff", 4), 100000), {},
                     [](const ImportImageDecoder::DecodedImage& decoded) {
                         EXPECT_EQ(decoded.image.format(), QImage::Format_Grayscale8);
                         const int samples[] = {0x00, 0x40, 0x80, 0xff};
                         for (int x = 0; x < 4; ++x)
                             EXPECT_EQ(qGray(decoded.image.pixel(x, 0)), samples[x]);
                         EXPECT_EQ(pngGamma(decoded.pngData), 100000u);
                         EXPECT_EQ(QImage::fromData(decoded.pngData, "PNG").pixel(2, 0), qRgb(0x80, 0x80, 0x80));
                     }});

    // A grey ICC profile, which no QColorSpace holds, is applied: linear light 0.5 is sRGB's 188.
    cases.push_back({"grey png with a linear grey profile", fx::greyPngWithProfile(QByteArray("\x00\x80\xff", 3), 1.0),
                     {}, firstRowIs({eightBit(0, 0, 0), eightBit(188, 188, 188), eightBit(255, 255, 255)}, 257)});

    // Planes of 16-bit samples, each plane whole after the other.
    const QList<QRgba64> planar = {rgba64(0x0102, 0x0304, 0x0506, 0x0708), rgba64(0xfffe, 0x8001, 0x0000, 0xffff),
                                   rgba64(0x4000, 0xc000, 0x2000, 0x8000)};
    QList<QRgba64> planarOpaque;
    for (const QRgba64& p : planar)
        planarOpaque << rgba64(p.red(), p.green(), p.blue());
    cases.push_back({"planar 16-bit rgb tiff", fx::planarTiff16(planar, false), {}, firstRowIs(planarOpaque)});
    cases.push_back({"planar 16-bit rgba tiff", fx::planarTiff16(planar, true), {}, firstRowIs(planar, 1)});

    // L*a*b* white is sRGB white, its D50 white adapted to D65; mid grey stays neutral.
    cases.push_back({"lab tiff of white and grey", fx::labTiff({{255, 0, 0}, {128, 0, 0}}), {},
                     firstRowIs({eightBit(255, 255, 255), eightBit(119, 119, 119)}, 257)});
    // Relative to the D65 white the file names: sRGB's red (L* 53.2, a* 80.1, b* 67.2 under D65) comes back.
    cases.push_back({"lab tiff relative to d65", fx::labTiff({{255, 0, 0}, {136, 80, 67}}, true), {},
                     firstRowIs({eightBit(255, 255, 255), eightBit(255, 0, 0)}, 4 * 257)});

    // Damaged fax data is refused, not drawn as noise.
    QByteArray noise;
    for (quint32 state = 7; noise.size() < 64;) {
        state = state * 1103515245u + 12345u;
        noise.append(char(state >> 24));
    }
    cases.push_back({"fax tiff of damaged data", fx::faxTiff(QSize(64, 8), noise), CaptureImportError::invalidImage});

    // A cut or damaged JPEG is refused, never completed with grey.
    for (const bool progressive : {false, true}) {
        const QByteArray jpeg = fx::detailedJpeg(progressive);
        const std::string kind = progressive ? "progressive" : "baseline";
        cases.push_back({"whole " + kind + " jpeg", jpeg, {}, [](const ImportImageDecoder::DecodedImage& decoded) {
                             EXPECT_EQ(decoded.image.size(), QSize(96, 64));
                         }});
        cases.push_back({kind + " jpeg cut at half", jpeg.left(jpeg.size() / 2), CaptureImportError::invalidImage});
        cases.push_back({kind + " jpeg cut at nine tenths", jpeg.left(jpeg.size() * 9 / 10),
                         CaptureImportError::invalidImage});
        cases.push_back({kind + " jpeg without its end marker", jpeg.chopped(2), CaptureImportError::invalidImage});
        // In the only scan of a baseline JPEG, in the first scan of a progressive one. (Zeros in a later
        // refinement scan can decode as valid codes that end where the scan ends: nothing in a JPEG can
        // tell them from data.)
        cases.push_back({kind + " jpeg with zeroed scan data", fx::withZeroedScanData(jpeg, progressive ? 0 : -1),
                         CaptureImportError::invalidImage});
    }

    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto decoded = decoder.decode(c.bytes, CaptureImportService::maximumInputBytes);
        if (c.libpngPeakBound >= 0)
            EXPECT_LE(imagefiles::lastPngLibraryPeakBytes(), c.libpngPeakBound);
        if (c.refusal) {
            ASSERT_FALSE(decoded.has_value()) << "imported";
            EXPECT_EQ(decoded.error(), *c.refusal);
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << description(decoded.error()).toStdString();
        c.check(*decoded);
    }
}

// A JPEG large enough that its PNG is encoded in bands while it is decoded: a photo's grain over
// gradients, so that every band differs.
QImage grainyPhoto(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 2718;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1103515245u + 12345u;
            const int grain = int(state >> 28);
            row[x] = qRgb((x / 5 + grain) & 0xff, (y / 4 + grain) & 0xff, ((x + y) / 9 + grain * 3) & 0xff);
        }
    }
    return image;
}

QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    return writer.write(image) ? bytes : QByteArray();
}

TEST(ImportImageDecoding, ALargeJpegsPngIsThePngOfItsDecodedPixels)
{
    const LibheifDecoder heif;
    const ImportImageDecoder decoder(heif);
    const QImage photo = grainyPhoto({1200, 900});
    QImage wideGamut = photo;
    wideGamut.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QByteArray jpeg = fx::encoded(photo, "jpeg");
    const struct {
        std::string name;
        QByteArray bytes;
    } cases[] = {
        {"colour", jpeg},
        {"progressive", progressiveJpeg(photo)},
        {"colour with a profile", fx::encoded(wideGamut, "jpeg")},
        {"grey", fx::encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg")},
        {"stored turned a quarter", fx::withExifOrientation(jpeg, 6)},
        {"stored mirrored", fx::withExifOrientation(jpeg, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto decoded = decoder.decode(c.bytes, CaptureImportService::maximumInputBytes);
        ASSERT_TRUE(decoded.has_value()) << description(decoded.error()).toStdString();
        const auto plain = imagefiles::decodeJpeg(c.bytes, {CaptureImportService::maximumImagePixels,
                                                            CaptureImportService::maximumImagePixels * 4});
        ASSERT_TRUE(plain.has_value());
        EXPECT_TRUE(decoded->image == plain->image) << "the pixels libjpeg decodes";
        EXPECT_EQ(decoded->image.colorSpace(), plain->image.colorSpace());
        EXPECT_EQ(decoded->pngData, encodePng(plain->image)) << "byte for byte the PNG of those pixels";
    }

    // Damaged past its first bands: refused while their PNG was on its way, which is dropped.
    const QByteArray cut = jpeg.left(jpeg.size() * 3 / 4);
    EXPECT_EQ(decoder.decode(cut, CaptureImportService::maximumInputBytes).error(), CaptureImportError::invalidImage);
    const auto again = decoder.decode(jpeg, CaptureImportService::maximumInputBytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(QImage::fromData(again->pngData, "PNG").convertToFormat(QImage::Format_RGB888), again->image);

    // A band whose compression fails refuses the picture rather than keep part of it.
    if (QThread::idealThreadCount() > 1) {
        PngBands::setBandFault([](int band) { return band == 3; });
        const auto failed = decoder.decode(jpeg, CaptureImportService::maximumInputBytes);
        PngBands::setBandFault(nullptr);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), CaptureImportError::invalidImage);
    }
}

}  // namespace
