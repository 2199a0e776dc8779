/*
 * Checks three things. ScreenshotImage::prepare accepts only complete PNG data and reports its
 * pixel size along with a TIFF re-encoding. Bounded decodes scale down without distorting or
 * enlarging. PixelConverter turns each supported raw pixel layout into exact RGB. The helpers
 * encode solid-colour images through an in-memory buffer, so every case starts from real encoded
 * bytes. Each table is walked under SCOPED_TRACE so a failure names its row.
 */
#include "Support/ScreenshotImage.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace corvalume;

namespace {

// Returns whatever QImage::save wrote into the buffer, i.e. the bytes a file of that format would
// hold.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Format_RGB32 has no alpha channel, so after a lossless round trip the first pixel compares
// exactly with darkCyan.
QImage solid(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

TEST(ScreenshotImage, OnlyWholePngPicturesArePrepared)
{
    // One PNG serves the cut-down cases too, so those differ from the whole picture only in
    // length.
    const QByteArray png = encoded(solid(40, 30), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> size;
    };
    // A size means prepare must succeed at exactly that size; nullopt means it must refuse. JPEG
    // is refused even though Qt decodes it, so the check is on format, not on decodability;
    // left(8) keeps only the eight-byte PNG signature.
    const std::vector<Case> cases = {
        {"PNG", png, QSize(40, 30)},
        {"one pixel", encoded(solid(1, 1), "PNG"), QSize(1, 1)},
        {"JPEG, although it decodes", encoded(solid(40, 30), "JPEG"), std::nullopt},
        {"signature only", png.left(8), std::nullopt},
        {"cut short", png.left(png.size() / 2), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    // Whether TIFF can be written depends on the Qt image plugins installed; without it, prepare
    // is still expected to succeed but with an empty tiff.
    const bool writesTiff = QImageWriter::supportedImageFormats().contains("tiff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PreparedScreenshot> prepared = ScreenshotImage::prepare(c.bytes);
        // ASSERT, so a refused case never reaches the dereference of c.size below.
        ASSERT_EQ(prepared.has_value(), c.size.has_value());
        if (!prepared)
            continue;
        EXPECT_EQ(prepared->pixelSize, *c.size);
        if (writesTiff) {
            // Decoding the TIFF back proves both the size and the colour survived the re-encoding.
            const QImage tiff = QImage::fromData(prepared->tiff, "TIFF");
            EXPECT_EQ(tiff.size(), *c.size);
            EXPECT_EQ(tiff.pixelColor(0, 0), QColor(Qt::darkCyan));
        } else {
            EXPECT_TRUE(prepared->tiff.isEmpty());
        }
    }
}

TEST(ScreenshotImage, BoundedDecodesKeepTheAspectAndNeverEnlarge)
{
    const QByteArray png = encoded(solid(400, 100), "PNG");
    struct Case {
        QSize bound;
        QSize size;
    };
    // The source is 400×100 (4:1). A 100×100 bound is limited by width, giving 100×25. An 800×800
    // bound would enlarge, so the size stays 400×100. An exact fit is unchanged, a 1×1 bound still
    // yields at least 1×1, and an empty bound means no limit.
    const std::vector<Case> cases = {
        {{100, 100}, {100, 25}}, {{800, 800}, {400, 100}}, {{400, 100}, {400, 100}},
        {{1, 1}, {1, 1}},        {{}, {400, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(c.bound.width(), c.bound.height())));
        EXPECT_EQ(ScreenshotImage::decode(png, c.bound).size(), c.size);
    }
    // Unlike decode, decodeScaled fills the given size exactly, so 7×3 ignores the 4:1 aspect.
    EXPECT_EQ(ScreenshotImage::decodeScaled(png, QSize(7, 3)).size(), QSize(7, 3));
    // Forty bytes of a PNG is truncated data; decode gives a null image rather than a partial one.
    EXPECT_TRUE(ScreenshotImage::decode(png.left(40), QSize(10, 10)).isNull());
    EXPECT_TRUE(ScreenshotImage::decode(QByteArray(), QSize(10, 10)).isNull());
}

}  // namespace

namespace {

// One pixel of each layout as the server sends it, and the colour it must become.
struct PixelCase {
    const char* name;
    PixelLayout layout;
    std::vector<uchar> bytes;
    QRgb expected;
};

// Fields in order: bits per pixel, red, green and blue masks, and whether the least significant
// byte comes first. In rgb555 the top bit of the 16 belongs to no colour.
constexpr PixelLayout rgb565{16, 0xF800, 0x07E0, 0x001F, true};
constexpr PixelLayout rgb555{16, 0x7C00, 0x03E0, 0x001F, true};
constexpr PixelLayout rgb888{32, 0xFF0000, 0x00FF00, 0x0000FF, true};
constexpr PixelLayout packed888{24, 0xFF0000, 0x00FF00, 0x0000FF, true};
// Ten bits per colour in a 32-bit word, top two bits unused; bgr101010 only swaps the red and blue
// masks.
constexpr PixelLayout rgb101010{32, 0x3FF00000, 0x000FFC00, 0x000003FF, true};
constexpr PixelLayout bgr101010{32, 0x000003FF, 0x000FFC00, 0x3FF00000, true};

// A value's bytes, least significant first or not.
std::vector<uchar> bytesOf(quint32 value, int count, bool lsbFirst = true)
{
    // For example bytesOf(0xF800, 2) gives {0x00, 0xF8}, and with lsbFirst false gives {0xF8,
    // 0x00}.
    std::vector<uchar> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(uchar(value >> (8 * (lsbFirst ? i : count - 1 - i))));
    return bytes;
}

}  // namespace

TEST(PixelConverter, EveryTrueColorLayoutGivesExactRgb)
{
    // Same masks read big-endian; its bytes are written out by hand to show the order.
    PixelLayout rgb565MsbFirst = rgb565;
    rgb565MsbFirst.leastSignificantByteFirst = false;
    // "565 lowest steps": 0x0821 holds 1 in each field, giving 255/31 = 8.2 → 8, 255/63 = 4.05 → 4
    // and 8. In 555, 0x0200 is green 16 of 31 → 132. In 888 the 0xFF top byte lies outside every
    // mask and is dropped.
    const PixelCase cases[] = {
        {"565 black", rgb565, bytesOf(0x0000, 2), qRgb(0, 0, 0)},
        {"565 white", rgb565, bytesOf(0xFFFF, 2), qRgb(255, 255, 255)},
        {"565 red", rgb565, bytesOf(0xF800, 2), qRgb(255, 0, 0)},
        {"565 green", rgb565, bytesOf(0x07E0, 2), qRgb(0, 255, 0)},
        {"565 blue", rgb565, bytesOf(0x001F, 2), qRgb(0, 0, 255)},
        // 16 of 31 is 131.6 of 255, 32 of 63 is 129.5: rounded, not cut off.
        {"565 middle grey", rgb565, bytesOf(0x8410, 2), qRgb(132, 130, 132)},
        {"565 lowest steps", rgb565, bytesOf(0x0821, 2), qRgb(8, 4, 8)},
        {"565 most significant byte first", rgb565MsbFirst, {0xF8, 0x00}, qRgb(255, 0, 0)},
        {"555 white", rgb555, bytesOf(0x7FFF, 2), qRgb(255, 255, 255)},
        {"555 ignores the top bit", rgb555, bytesOf(0x8000, 2), qRgb(0, 0, 0)},
        {"555 red, green, blue", rgb555, bytesOf(0x7C00 | 0x0200 | 0x0001, 2), qRgb(255, 132, 8)},
        {"888 unchanged", rgb888, bytesOf(0xFF123456, 4), qRgb(0x12, 0x34, 0x56)},
        {"888 in three bytes", packed888, bytesOf(0xABCDEF, 3), qRgb(0xAB, 0xCD, 0xEF)},
        {"101010 white", rgb101010, bytesOf(0x3FFFFFFF, 4), qRgb(255, 255, 255)},
        {"101010 black", rgb101010, bytesOf(0, 4), qRgb(0, 0, 0)},
        // 512 of 1023 is 127.6; 3 of 1023 is 0.75; 2 of 1023 is 0.499.
        {"101010 halves and small steps", rgb101010, bytesOf(512u << 20 | 3u << 10 | 2u, 4), qRgb(128, 1, 0)},
        {"101010 blue first", bgr101010, bytesOf(0x3FFu | 512u << 20, 4), qRgb(255, 0, 128)},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PixelConverter> converter = PixelConverter::make(c.layout);
        ASSERT_TRUE(converter);
        // The byte count comes from the layout's bit count: 16 → 2, 24 → 3, 32 → 4.
        ASSERT_EQ(size_t(converter->bytesPerPixel()), c.bytes.size());
        // Three pixels in a row, so that each is read from its own place.
        std::vector<uchar> row;
        for (int i = 0; i < 3; ++i)
            row.insert(row.end(), c.bytes.begin(), c.bytes.end());
        // Zeroed, so a pixel convertRow never wrote shows up as black instead of garbage.
        QRgb converted[3] = {};
        converter->convertRow(row.data(), converted, 3);
        for (const QRgb pixel : converted)
            EXPECT_EQ(pixel, c.expected) << std::hex << pixel << " for " << c.expected;
    }
}

// Every value of the depths in use scales to the nearest of 256 levels: 0 to 0, full to 255.
TEST(PixelConverter, ComponentsScaleToTheNearestLevel)
{
    // For each depth, full is the largest value, e.g. 5 bits → 31. Every value up to full, 65535
    // at 16 bits, is compared with the rounded exact ratio value × 255 / full.
    for (const int bits : {1, 2, 5, 6, 8, 10, 12, 16}) {
        const quint32 full = (quint32(1) << bits) - 1;
        EXPECT_EQ(PixelConverter::scaled(0, bits), 0) << bits;
        EXPECT_EQ(PixelConverter::scaled(full, bits), 255) << bits;
        for (quint32 value = 0; value <= full; ++value) {
            const long nearest = std::lround(double(value) * 255.0 / double(full));
            ASSERT_EQ(PixelConverter::scaled(value, bits), nearest) << bits << " bits, value " << value;
        }
    }
}

TEST(PixelConverter, RefusesLayoutsItCannotRead)
{
    // Each row breaks one rule that make must check. For example, 0x0FE0 shares bit 11 with red's
    // 0xF800, 0x1F0000 reaches past 16 bits, and 0x1FFFF is a 17-bit colour.
    const std::pair<const char*, PixelLayout> refused[] = {
        {"12 bits per pixel", {12, 0xF00, 0x0F0, 0x00F, true}},
        {"a colour in two runs", {16, 0xF0F0, 0x0F00, 0x000F, true}},
        {"overlapping colours", {16, 0xF800, 0x0FE0, 0x001F, true}},
        {"a colour outside the pixel", {16, 0x1F0000, 0x07E0, 0x001F, true}},
        {"no blue", {16, 0xF800, 0x07E0, 0, true}},
        {"a colour of 17 bits", {32, 0x1FFFF, 0x3E0000, 0x7C00000, true}},
    };
    for (const auto& [name, layout] : refused)
        EXPECT_FALSE(PixelConverter::make(layout)) << name;
}
