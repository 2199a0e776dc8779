#include "Services/ImportImageDecoder.h"

#include "ImportFixtures.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Services/CaptureImportService.h"
#include "Support/ImageCodecs/ImageFileDecoding.h"
#include "Support/ImageCodecs/PngEncoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>

using namespace corvalume;
namespace fx = corvalume::fixtures;
using fx::deepSample;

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

// A 16-bit sample as an 8-bit one, rounded to the nearest.
int reduced(quint16 sample)
{
    return (sample + 128) / 257;
}

// The pictures deepPng and deepTiff make, kept at their depth or reduced to 8 bits a channel, as decoded and
// as read back from the PNG kept; checked on a spread of rows and columns.
auto deepPictureIs(QSize size, bool alpha, bool rowsDiffer)
{
    return [=](const ImportImageDecoder::DecodedImage& decoded) {
        const QImage kept = QImage::fromData(decoded.pngData, "PNG");
        for (const QImage& image : {decoded.image, kept}) {
            ASSERT_EQ(image.size(), size);
            EXPECT_EQ(image.hasAlphaChannel(), alpha);
            const bool deep = image.depth() >= 48;
            for (const int y : {0, 1, 2, 255, 256, size.height() / 2, size.height() - 1}) {
                for (int x = 0; x < size.width(); x += x < 300 ? 1 : 97) {
                    const QRgba64 got = image.pixelColor(x, y).rgba64();
                    const quint16 want[] = {deepSample(x, rowsDiffer ? y : 0, 0), deepSample(x, rowsDiffer ? y : 0, 1),
                                            deepSample(x, rowsDiffer ? y : 0, 2),
                                            alpha ? deepSample(x, rowsDiffer ? y : 0, 3) : quint16(0xffff)};
                    const quint16 channels[] = {got.red(), got.green(), got.blue(), got.alpha()};
                    for (int c = 0; c < 4; ++c) {
                        const int expected = deep ? want[c] : reduced(want[c]) * 257;
                        ASSERT_EQ(channels[c], expected) << x << "," << y << " channel " << c;
                    }
                }
            }
        }
    };
}

// The centre of each 16 x 16 block of blocksJpeg or cmykBlocksJpeg is `expected`, within `tolerance` levels,
// in sRGB, in the picture decoded and in the PNG kept.
auto blocksAre(std::vector<QRgb> expected, int tolerance = 3)
{
    return [expected, tolerance](const ImportImageDecoder::DecodedImage& decoded) {
        const QImage kept = QImage::fromData(decoded.pngData, "PNG");
        for (QImage image : {decoded.image, kept}) {
            if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
                image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(i);
                const QRgb got = image.pixel((i % 3) * 16 + 8, (i / 3) * 16 + 8);
                EXPECT_NEAR(qRed(got), qRed(expected[size_t(i)]), tolerance);
                EXPECT_NEAR(qGreen(got), qGreen(expected[size_t(i)]), tolerance);
                EXPECT_NEAR(qBlue(got), qBlue(expected[size_t(i)]), tolerance);
            }
        }
    };
}

// The centre of each 16 x 16 block of blocksJpeg, as `profile` says its colours are in sRGB, in the picture
// decoded and in the PNG kept.
auto blocksInSrgbAre(const QByteArray& profile, const QImage& stored)
{
    std::vector<QRgb> expected;
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    for (int i = 0; i < 6; ++i) {
        const QRgb raw = stored.pixel((i % 3) * 16 + 8, (i / 3) * 16 + 8);
        const uchar in[3] = {uchar(qRed(raw)), uchar(qGreen(raw)), uchar(qBlue(raw))};
        uchar out[3] = {};
        if (transform)
            cmsDoTransform(transform, in, out, 1);
        expected.push_back(qRgb(out[0], out[1], out[2]));
    }
    if (transform)
        cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    if (source)
        cmsCloseProfile(source);
    return blocksAre(std::move(expected));
}

// Every pixel of the picture (or of every `step`th row and column) is expected(x, y) (8-bit RGBA, straight
// alpha), within `tolerance` levels, both as decoded and as read back from the PNG kept.
auto pixelsAre(QSize size, std::function<QRgb(int x, int y)> expected, int tolerance = 0, int step = 1)
{
    return [=](const ImportImageDecoder::DecodedImage& decoded) {
        const QImage kept = QImage::fromData(decoded.pngData, "PNG");
        for (QImage image : {decoded.image, kept}) {
            ASSERT_EQ(image.size(), size);
            image.convertTo(QImage::Format_RGBA8888);
            for (int y = 0; y < size.height(); y += step) {
                for (int x = 0; x < size.width(); x += step) {
                    const QRgb got = image.pixel(x, y);
                    const QRgb want = expected(x, y);
                    const int off = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                              std::abs(qBlue(got) - qBlue(want)), std::abs(qAlpha(got) - qAlpha(want))});
                    ASSERT_LE(off, tolerance) << x << "," << y << ": " << std::hex << got << " for " << want;
                }
            }
        }
    };
}

// A picture of two levels in a pattern that tells tiles, rows and columns apart.
quint16 bilevel(int x, int y, int)
{
    return quint16(((x / 3) + (y / 2) + (x * y) % 5) & 1);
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

    // Deep pictures of an ordinary size come in, at 8 bits a channel where 16 would take more memory than
    // the largest picture of 8-bit RGBA.
    cases.push_back({"6000 x 4000 16-bit rgb png", fx::deepPng(QSize(6000, 4000), false), {},
                     deepPictureIs(QSize(6000, 4000), false, true)});
    cases.push_back({"5000 x 4500 16-bit rgba png", fx::deepPng(QSize(5000, 4500), true), {},
                     deepPictureIs(QSize(5000, 4500), true, true)});
    cases.push_back({"6000 x 4000 16-bit rgb tiff", fx::deepTiff(QSize(6000, 4000)), {},
                     deepPictureIs(QSize(6000, 4000), false, false)});
    cases.push_back({"400 x 300 16-bit rgb png, kept at 16 bits", fx::deepPng(QSize(400, 300), false), {},
                     deepPictureIs(QSize(400, 300), false, true)});

    // A palette index past the palette, and transparency out of place or damaged, are errors of the file:
    // refused, not drawn black or opaque.
    cases.push_back({"palette png", fx::palettePng(QByteArray("\x00\x01\x03", 3), 4), {},
                     firstRowIs({eightBit(0, 255, 100), eightBit(40, 215, 100), eightBit(120, 135, 100)})});
    cases.push_back({"palette png with an index past its palette", fx::palettePng(QByteArray("\x00\x01\x07", 3), 4),
                     CaptureImportError::invalidImage});
    cases.push_back({"palette png with transparency", fx::palettePng(QByteArray("\x00\x01", 2), 4, true), {},
                     firstRowIs({rgba64(0, 0xffff, 100 * 257, 0), eightBit(40, 215, 100)})});
    cases.push_back({"palette png with transparency after its image data",
                     fx::palettePng(QByteArray("\x00\x01", 2), 4, true, fx::ChunkFlaw::afterImageData),
                     CaptureImportError::invalidImage});
    cases.push_back({"palette png with transparency whose crc is wrong",
                     fx::palettePng(QByteArray("\x00\x01", 2), 4, true, fx::ChunkFlaw::badCrc),
                     CaptureImportError::invalidImage});
    // So is a gamma that would change every colour.
    cases.push_back({"grey png with a gamma whose crc is wrong",
                     fx::greyPngWithFlawedGamma(QByteArray("\x00\x80", 2), 100000, fx::ChunkFlaw::badCrc),
                     CaptureImportError::invalidImage});
    cases.push_back({"grey png with a gamma after its image data",
                     fx::greyPngWithFlawedGamma(QByteArray("\x00\x80", 2), 100000, fx::ChunkFlaw::afterImageData),
                     CaptureImportError::invalidImage});

    // A JPEG's colour profile is honoured whatever its size and wherever its segments are before the scan.
    const QByteArray blocks = fx::blocksJpeg();
    const auto stored = decoder.decode(blocks, CaptureImportService::maximumInputBytes);
    ASSERT_TRUE(stored.has_value());
    const QByteArray bigMatrix = fx::wideRgbProfile(20000);
    const QByteArray table = fx::wideRgbProfile(256, 33);
    const QByteArray small = fx::wideRgbProfile(256);
    ASSERT_GT(bigMatrix.size(), 65519);
    ASSERT_GT(table.size(), 3 * 65519);
    cases.push_back({"jpeg with a matrix profile in two segments", fx::withJpegProfile(blocks, bigMatrix), {},
                     blocksInSrgbAre(bigMatrix, stored->image)});
    cases.push_back({"jpeg with a 210 KB table profile in four segments", fx::withJpegProfile(blocks, table), {},
                     blocksInSrgbAre(table, stored->image)});
    // Segments before the frame are walked once, however many: a million empty ones, then the profile.
    const QByteArray profiled = fx::withJpegProfile(blocks, small);
    cases.push_back({"jpeg with a profile after a million empty segments",
                     profiled.left(2) + QByteArray("\xff\xe1\x00\x02\xff\xe2\x00\x02", 8).repeated(500'000)
                         + profiled.mid(2),
                     {}, blocksInSrgbAre(small, stored->image)});
    // As is a PNG's.
    const QByteArray blocksPng = fx::encoded(stored->image, "png");
    cases.push_back({"png with a table profile", fx::withPngProfile(blocksPng, table), {},
                     blocksInSrgbAre(table, stored->image)});
    cases.push_back({"png with a matrix profile", fx::withPngProfile(blocksPng, bigMatrix), {},
                     blocksInSrgbAre(bigMatrix, stored->image)});
    cases.push_back({"jpeg with a second profile after the frame header: the first counts",
                     fx::withJpegProfile(fx::withJpegProfile(blocks, small), bigMatrix, 65519, 0), {},
                     blocksInSrgbAre(small, stored->image)});
    cases.push_back({"jpeg with its profile after the frame header", fx::withJpegProfile(blocks, small, 65519, 0), {},
                     blocksInSrgbAre(small, stored->image)});
    cases.push_back({"jpeg with its profile in two segments either side of the frame header",
                     fx::withJpegProfile(blocks, small, int(small.size() / 2 + 1), 1), {},
                     blocksInSrgbAre(small, stored->image)});

    // A CMYK JPEG's profile gives its inks their colours; without one they are taken as plain inks.
    const std::array<std::array<uchar, 4>, 6> inks{{{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0},
                                                    {0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 0, 0}}};
    const QByteArray cmyk = fx::cmykBlocksJpeg(inks);
    cases.push_back({"cmyk jpeg with a profile", fx::withJpegProfile(cmyk, fx::turnedInksCmykProfile()), {},
                     blocksAre({qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 255),
                                qRgb(0, 0, 0), qRgb(0, 255, 0)}, 6)});
    cases.push_back({"cmyk jpeg without a profile", cmyk, {},
                     blocksAre({qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
                                qRgb(0, 0, 0), qRgb(0, 0, 255)}, 6)});
    cases.push_back({"cmyk jpeg with an rgb profile: plain inks", fx::withJpegProfile(cmyk, small), {},
                     blocksAre({qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
                                qRgb(0, 0, 0), qRgb(0, 0, 255)}, 6)});

    // A progressive picture keeps every coefficient while its scans come in: a 40-megapixel CMYK one's, its
    // four components at full resolution, take 320 MB, twice the most a decoded picture may.
    cases.push_back({"progressive cmyk jpeg of 8000 x 5000",
                     fx::cmykJpeg(QSize(8000, 5000), true, [](int, int) { return std::array<uchar, 4>{255, 0, 0, 0}; }),
                     {}, pixelsAre(QSize(8000, 5000), [](int, int) { return qRgb(0, 255, 255); }, 2, 7)});
    // Sizes past what libjpeg reads are refused for their size when they are past the pixel limit.
    cases.push_back({"jpeg declaring 65535 x 65535", fx::jpegDeclaring(QSize(65535, 65535)),
                     CaptureImportError::imageTooLarge});
    cases.push_back({"jpeg declaring 65500 x 65500", fx::jpegDeclaring(QSize(65500, 65500)),
                     CaptureImportError::imageTooLarge});
    cases.push_back({"jpeg declaring 65535 x 16", fx::jpegDeclaring(QSize(65535, 16)),
                     CaptureImportError::invalidImage});
    // A PNG is judged on its header, whichever side is past the limit, before a row of it is taken.
    cases.push_back({"png declaring 2147483647 x 1", fx::pngDeclaring(QSize(2147483647, 1)),
                     CaptureImportError::imageTooLarge});
    cases.push_back({"png declaring 1 x 2147483647", fx::pngDeclaring(QSize(1, 2147483647)),
                     CaptureImportError::imageTooLarge});
    // A TIFF whose pixels lie past the end of the file is damaged, whatever size it declares.
    cases.push_back({"damaged tiff declaring 65535 x 900", fx::tiffWithoutItsPixels(QSize(65535, 900)),
                     CaptureImportError::invalidImage});
    cases.push_back({"sound tiff declaring 65535 x 900", fx::tiffDeclaring(QSize(65535, 900)),
                     CaptureImportError::imageTooLarge});
    cases.push_back({"damaged tiff declaring 300 x 200", fx::tiffWithoutItsPixels(QSize(300, 200)),
                     CaptureImportError::invalidImage});

    // Tiles of 16-bit planes with associated alpha come in as the same picture in strips does.
    const QList<QRgba64> premultiplied = {rgba64(0x0080, 0x0040, 0x0101, 0x0101), rgba64(0x1000, 0x0800, 0x0400, 0x2000),
                                          rgba64(0x7fff, 0x4000, 0x0000, 0x8000), rgba64(0xffff, 0xffff, 0xffff, 0xffff),
                                          rgba64(0, 0, 0, 0), rgba64(0x0002, 0x0001, 0x0000, 0x0003)};
    const auto strips = decoder.decode(fx::planarPremultipliedTiff16(premultiplied, 40, 20, false),
                                       CaptureImportService::maximumInputBytes);
    ASSERT_TRUE(strips.has_value());
    cases.push_back({"tiled planar 16-bit rgba tiff with associated alpha",
                     fx::planarPremultipliedTiff16(premultiplied, 40, 20, true), {},
                     [&](const ImportImageDecoder::DecodedImage& decoded) {
                         EXPECT_EQ(decoded.image.format(), strips->image.format());
                         EXPECT_TRUE(decoded.image == strips->image) << "the pixels of the strips";
                         EXPECT_EQ(decoded.pngData, strips->pngData);
                         const QImage kept = QImage::fromData(decoded.pngData, "PNG");
                         const QRgba64 faint = kept.pixelColor(0, 0).rgba64();  // 0x80 / 0x101 of full red
                         EXPECT_NEAR(faint.red(), 0x80 * 0xffff / 0x101, 1);
                         EXPECT_EQ(faint.alpha(), 0x0101);
                     }});

    // A tiled TIFF of a few kilobytes whose tiles claim to be far larger than its picture is refused before
    // any memory is taken for a tile; its peak memory is measured in bench/capture_import.cpp.
    const auto rgbSample = [](int x, int y, int c) { return quint16((x * 997 + y * 131 + c * 4099) & 0xffff); };
    const QByteArray tiled16 = fx::tiffOfSamples({QSize(50, 37), 16, 3, 2, false, 16}, rgbSample);
    const QByteArray tiled8 = fx::tiffOfSamples({QSize(50, 37), 8, 3, 2, false, 16}, rgbSample);
    const auto rgbPixelsOf = [&](bool deep) {
        return pixelsAre(QSize(50, 37), [=](int x, int y) {
            const auto level = [&](int c) { return deep ? reduced(rgbSample(x, y, c)) : rgbSample(x, y, c) & 0xff; };
            return qRgb(level(0), level(1), level(2));
        }, deep ? 1 : 0);
    };
    cases.push_back({"tiled 16-bit rgb tiff", tiled16, {}, rgbPixelsOf(true)});
    for (const auto& [name, tiff] : {std::pair{"16-bit", tiled16}, std::pair{"8-bit", tiled8}}) {
        const std::string kind = std::string(name) + " tiled tiff";
        cases.push_back({kind + " claiming 65536 x 65536 tiles",
                         fx::withTiffValue(fx::withTiffValue(tiff, 322, 65536), 323, 65536), CaptureImportError::invalidImage});
        cases.push_back({kind + " claiming 16384 x 16384 tiles",
                         fx::withTiffValue(fx::withTiffValue(tiff, 322, 16384), 323, 16384), CaptureImportError::invalidImage});
        cases.push_back({kind + " claiming tiles 0x7ffffff0 wide", fx::withTiffValue(tiff, 322, 0x7ffffff0),
                         CaptureImportError::invalidImage});
        // One bit flipped in the tile length: 16 becomes 268435472.
        cases.push_back({kind + " whose tile length has one bit flipped", fx::withTiffValue(tiff, 323, 16 | (1u << 28)),
                         CaptureImportError::invalidImage});
    }
    // Tiles larger than a small picture, as writers make them, come in.
    cases.push_back({"50 x 37 tiff in one 256 x 256 tile", fx::tiffOfSamples({QSize(50, 37), 8, 3, 2, false, 256}, rgbSample),
                     {}, rgbPixelsOf(false)});

    // Grey with alpha, as the file says its alpha is: straight, or associated with the grey.
    const QList<std::pair<int, int>> greyAlpha = {{40, 8}, {200, 255}, {128, 128}, {0, 0}, {255, 1}};
    const auto greyAlphaSample = [&](bool associated) {
        return [=](int x, int, int c) {
            const auto [grey, alpha] = greyAlpha[x];
            return quint16(c == 1 ? alpha : associated ? (grey * alpha + 127) / 255 : grey);
        };
    };
    const auto greyAlphaPixels = [&](int tolerance) {
        return pixelsAre(QSize(5, 1), [=](int x, int) {
            const auto [grey, alpha] = greyAlpha[x];
            return qRgba(grey, grey, grey, alpha);
        }, tolerance);
    };
    // (An associated grey is stored multiplied by its alpha: its level comes back within a level only where
    // the alpha is high enough to keep 8 bits of it.)
    cases.push_back({"8-bit grey and unassociated alpha tiff", fx::tiffOfSamples({QSize(5, 1), 8, 2, 1, false, 0, 2},
                                                                               greyAlphaSample(false)),
                     {}, greyAlphaPixels(0)});
    cases.push_back({"8-bit grey and unassociated alpha tiff in planes",
                     fx::tiffOfSamples({QSize(5, 1), 8, 2, 1, true, 0, 2}, greyAlphaSample(false)), {}, greyAlphaPixels(0)});
    cases.push_back({"8-bit grey and associated alpha tiff", fx::tiffOfSamples({QSize(5, 1), 8, 2, 1, false, 0, 1},
                                                                             greyAlphaSample(true)),
                     {}, [&](const ImportImageDecoder::DecodedImage& decoded) {
                         const QImage kept = QImage::fromData(decoded.pngData, "PNG").convertToFormat(QImage::Format_RGBA8888);
                         for (int x = 0; x < 5; ++x) {
                             const auto [grey, alpha] = greyAlpha[x];
                             const QRgb got = kept.pixel(x, 0);
                             EXPECT_EQ(qAlpha(got), alpha) << x;
                             if (alpha >= 128)
                                 EXPECT_NEAR(qRed(got), grey, 1) << x;
                             EXPECT_TRUE(qRed(got) == qGreen(got) && qGreen(got) == qBlue(got)) << x;
                         }
                     }});
    cases.push_back({"8-bit min-is-white grey and unassociated alpha tiff",
                     fx::tiffOfSamples({QSize(5, 1), 8, 2, 0, false, 0, 2},
                                       [&](int x, int y, int c) {
                                           const quint16 v = greyAlphaSample(false)(x, y, c);
                                           return c == 0 ? quint16(255 - v) : v;
                                       }),
                     {}, greyAlphaPixels(0)});
    cases.push_back({"16-bit grey and unassociated alpha tiff",
                     fx::tiffOfSamples({QSize(5, 1), 16, 2, 1, false, 0, 2},
                                       [&](int x, int y, int c) { return quint16(greyAlphaSample(false)(x, y, c) * 257); }),
                     {}, greyAlphaPixels(0)});

    // A PNG whose image data fails zlib's check has pixels other than the ones written.
    cases.push_back({"png whose image data fails its check",
                     fx::withBadImageDataCheck(fx::encoded(fx::quarters(24, 16), "png")), CaptureImportError::invalidImage});
    cases.push_back({"grey png whose image data fails its check",
                     fx::withBadImageDataCheck(fx::greyPngWithGamma(QByteArray("\x00\x40\x80\xff", 4), 100000)),
                     CaptureImportError::invalidImage});

    // A CMYK TIFF's own profile gives its inks their colours, as a CMYK JPEG's does; without one they are
    // plain inks. (0 is no ink in a TIFF.)
    const auto inkSample = [&](int bits) {
        return [=](int x, int, int c) { return quint16(inks[size_t(x)][size_t(c)] * (bits == 16 ? 257 : 1)); };
    };
    const std::vector<QRgb> turned = {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 255),
                                      qRgb(0, 0, 0), qRgb(0, 255, 0)};
    const std::vector<QRgb> plain = {qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
                                     qRgb(0, 0, 0), qRgb(0, 0, 255)};
    const auto inkPixels = [](std::vector<QRgb> colours) {
        return pixelsAre(QSize(6, 1), [=](int x, int) { return colours[size_t(x)]; }, 6);
    };
    const QByteArray inkProfile = fx::turnedInksCmykProfile();
    cases.push_back({"8-bit cmyk tiff with a profile", fx::tiffOfSamples({QSize(6, 1), 8, 4, 5}, inkSample(8), inkProfile),
                     {}, inkPixels(turned)});
    cases.push_back({"16-bit cmyk tiff in planes with a profile",
                     fx::tiffOfSamples({QSize(6, 1), 16, 4, 5, true}, inkSample(16), inkProfile), {}, inkPixels(turned)});
    cases.push_back({"8-bit cmyk tiff in tiles with a profile",
                     fx::tiffOfSamples({QSize(6, 1), 8, 4, 5, false, 16}, inkSample(8), inkProfile), {}, inkPixels(turned)});
    cases.push_back({"8-bit cmyk tiff without a profile", fx::tiffOfSamples({QSize(6, 1), 8, 4, 5}, inkSample(8)), {},
                     inkPixels(plain)});
    cases.push_back({"8-bit cmyk tiff with an rgb profile: plain inks",
                     fx::tiffOfSamples({QSize(6, 1), 8, 4, 5}, inkSample(8), small), {}, inkPixels(plain)});

    // A grey profile is applied to grey with alpha as to grey alone: linear light 0.5 is sRGB's 188.
    const auto linearGreyWithAlpha = [](QList<QRgb> expected) {
        return pixelsAre(QSize(int(expected.size()), 1), [=](int x, int) { return expected[x]; }, 1);
    };
    cases.push_back({"8-bit grey and alpha png with a linear grey profile",
                     fx::greyAlphaPngWithProfile({{0, 255}, {0x80, 0x80}, {0xff, 0x40}}, 8, 1.0), {},
                     linearGreyWithAlpha({qRgba(0, 0, 0, 255), qRgba(188, 188, 188, 128), qRgba(255, 255, 255, 64)})});
    cases.push_back({"16-bit grey and alpha png with a linear grey profile",
                     fx::greyAlphaPngWithProfile({{0, 0xffff}, {0x8080, 0x8080}, {0xffff, 0x4040}}, 16, 1.0), {},
                     linearGreyWithAlpha({qRgba(0, 0, 0, 255), qRgba(188, 188, 188, 128), qRgba(255, 255, 255, 64)})});
    cases.push_back({"grey png with a key colour and a linear grey profile",
                     fx::greyKeyPngWithProfile(QByteArray("\x00\x80\xff", 3), 0xff, 1.0), {},
                     linearGreyWithAlpha({qRgba(0, 0, 0, 255), qRgba(188, 188, 188, 255), qRgba(255, 255, 255, 0)})});
    cases.push_back({"grey and alpha tiff with a linear grey profile",
                     fx::tiffOfSamples({QSize(3, 1), 8, 2, 1, false, 0, 2},
                                       [](int x, int, int c) { return quint16(c == 0 ? x * 0x80 - (x == 2) : 0xff); },
                                       fx::greyProfile(1.0)),
                     {}, linearGreyWithAlpha({qRgba(0, 0, 0, 255), qRgba(188, 188, 188, 255), qRgba(255, 255, 255, 255)})});

    // A profile whose rendering intent is past the defined ones decodes the pixels and is the one kept (or
    // its colours are in the pixels): the PNG kept looks as the picture decoded.
    for (const quint32 intent : {0x00010000u, 0xffffffffu}) {
        const std::string value = std::to_string(intent);
        cases.push_back({"jpeg with a matrix profile whose rendering intent is " + value,
                         fx::withJpegProfile(blocks, fx::withProfileField(small, 64, intent)), {},
                         blocksInSrgbAre(small, stored->image)});
        cases.push_back({"tiff with a matrix profile whose rendering intent is " + value,
                         fx::tiffOfSamples({QSize(48, 32), 8, 3, 2},
                                           [&](int x, int y, int c) {
                                               const QRgb p = stored->image.pixel(x, y);
                                               return quint16(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
                                           },
                                           fx::withProfileField(small, 64, intent)),
                         {}, blocksInSrgbAre(small, stored->image)});
    }
    // A profile naming no colour space there is is left out, as every reader leaves it out: the picture comes
    // in as stored.
    const QByteArray greyJpeg = fx::encoded(stored->image.convertToFormat(QImage::Format_Grayscale8), "jpeg");
    const auto storedGrey = decoder.decode(greyJpeg, CaptureImportService::maximumInputBytes);
    ASSERT_TRUE(storedGrey.has_value());
    const auto asStored = [](const QImage& image) {
        return pixelsAre(image.size(), [image](int x, int y) { return image.pixel(x, y); }, 0);
    };
    for (const auto& [name, profile] : {std::pair{"an rgb", small}, std::pair{"a grey", fx::greyProfile(1.0)}}) {
        const QByteArray nowhere = fx::withProfileField(profile, 16, 0xffffffffu);
        cases.push_back({std::string("jpeg with ") + name + " profile naming colour space 0xffffffff",
                         fx::withJpegProfile(blocks, nowhere), {}, asStored(stored->image)});
        cases.push_back({std::string("grey jpeg with ") + name + " profile naming colour space 0xffffffff",
                         fx::withJpegProfile(greyJpeg, nowhere), {}, asStored(storedGrey->image)});
    }

    // Tiled bilevel pictures, of tiles of any size, come in as the same picture in one strip does.
    for (const int photometric : {0, 1}) {
        for (const int tile : {16, 32, 144}) {
            const QSize size = tile == 144 ? QSize(150, 150) : QSize(50, 37);
            cases.push_back({"1-bit " + std::string(photometric == 0 ? "min-is-white" : "min-is-black") + " tiff in "
                                 + std::to_string(tile) + " x " + std::to_string(tile) + " tiles",
                             fx::tiffOfSamples({size, 1, 1, photometric, false, tile}, bilevel), {},
                             pixelsAre(size, [=](int x, int y) {
                                 const bool white = bilevel(x, y, 0) != (photometric == 0);
                                 return white ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                             })});
        }
    }
    cases.push_back({"1-bit tiff in one strip", fx::tiffOfSamples({QSize(50, 37), 1, 1, 1}, bilevel), {},
                     pixelsAre(QSize(50, 37), [](int x, int y) { return bilevel(x, y, 0) ? qRgb(255, 255, 255) : qRgb(0, 0, 0); })});

    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto decoded = decoder.decode(c.bytes, CaptureImportService::maximumInputBytes);
        if (c.libpngPeakBound >= 0) {
            EXPECT_LE(imagefiles::lastPngLibraryPeakBytes(), c.libpngPeakBound);
        }
        // Every case is tried, so that one failing shows all that do.
        if (c.refusal) {
            EXPECT_FALSE(decoded.has_value()) << "imported";
            if (!decoded) {
                EXPECT_EQ(decoded.error(), *c.refusal);
            }
            continue;
        }
        EXPECT_TRUE(decoded.has_value()) << description(decoded.error()).toStdString();
        if (decoded) {
            c.check(*decoded);
        }
    }
}

// Under a byte limit that a picture's 16 bits a channel pass but its 8 bits do not, it comes in at 8 bits:
// exactly the picture at its depth cut to 8 bits (unpremultiplied first, where its alpha is associated).
TEST(ImportImageDecoding, ADeepPictureOverTheByteLimitComesInAtEightBits)
{
    const QList<QRgba64> premultiplied = {rgba64(0x0080, 0x0040, 0x0101, 0x0101), rgba64(0x1000, 0x0800, 0x0400, 0x2000),
                                          rgba64(0x7fff, 0x4000, 0x0000, 0x8000), rgba64(0xffff, 0x8001, 0x7fff, 0xffff),
                                          rgba64(0, 0, 0, 0)};
    const QList<QRgba64> straight = {rgba64(0x0102, 0x0304, 0x0506, 0x0708), rgba64(0xfffe, 0x8001, 0x0000, 0xffff),
                                     rgba64(0x4000, 0xc000, 0x2000, 0x8000), rgba64(0x807f, 0x8080, 0x7f80, 0x0001)};
    const struct {
        std::string name;
        QByteArray bytes;
        imagefiles::Decoded (*decode)(QByteArrayView, const imagefiles::Limits&);
    } cases[] = {
        {"16-bit rgb png", fx::deepPng(QSize(70, 9), false), imagefiles::decodePng},
        {"16-bit rgba png", fx::deepPng(QSize(70, 9), true), imagefiles::decodePng},
        {"16-bit rgb png with a key colour", fx::rgb16PngWithKey(straight, straight[1]), imagefiles::decodePng},
        {"16-bit rgb tiff", fx::deepTiff(QSize(70, 9)), imagefiles::decodeTiff},
        {"planar 16-bit rgba tiff", fx::planarTiff16(straight, true, 300), imagefiles::decodeTiff},
        {"planar 16-bit rgba tiff with associated alpha in strips",
         fx::planarPremultipliedTiff16(premultiplied, 40, 20, false), imagefiles::decodeTiff},
        {"planar 16-bit rgba tiff with associated alpha in tiles",
         fx::planarPremultipliedTiff16(premultiplied, 40, 20, true), imagefiles::decodeTiff},
        {"floating-point tiff", fx::floatTiff(QSize(300, 70)), imagefiles::decodeTiff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto full = c.decode(c.bytes, {CaptureImportService::maximumImagePixels, qint64(1) << 30});
        ASSERT_TRUE(full.has_value());
        const QImage& deep = full->image;
        ASSERT_GT(deep.depth(), 32);
        const qint64 eightBitBytes = qint64(deep.width()) * deep.height() * 4;
        const auto cut = c.decode(c.bytes, {CaptureImportService::maximumImagePixels, eightBitBytes});
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->image.format(), imagefiles::eightBitFormatOf(deep.format()));
        EXPECT_TRUE(cut->image == deep.convertToFormat(cut->image.format()));
        EXPECT_EQ(cut->image.colorSpace(), deep.colorSpace());
        // Below even that, it is refused.
        EXPECT_FALSE(c.decode(c.bytes, {CaptureImportService::maximumImagePixels, eightBitBytes / 2}).has_value());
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
