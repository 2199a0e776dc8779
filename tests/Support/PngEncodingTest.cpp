/*
 * Round-trips images through encodePng and Qt's own PNG decoder. It shows that each listed pixel
 * format keeps its size, alpha presence and pixel values, that very wide 16-bit rows encode, that
 * only a colour space other than sRGB is carried as metadata, and that a null image yields no PNG.
 * sample gives every format the same 37 x 11 source, so failures differ only by format.
 */
#include "Support/PngEncoding.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

QImage sample(QImage::Format format)
{
    QImage image(37, 11, QImage::Format_ARGB32);  // odd sizes catch row-stride mistakes
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 23, (x * y) % 256, 255 - x * 3));
    }
    return image.convertToFormat(format);
}

TEST(PngEncoding, EveryPixelFormatRoundTrips)
{
    const QImage::Format formats[] = {
        QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
        QImage::Format_RGBX8888, QImage::Format_RGBA8888, QImage::Format_Grayscale8, QImage::Format_Grayscale16,
        QImage::Format_RGBX64, QImage::Format_RGBA64, QImage::Format_RGB16, QImage::Format_Indexed8,
        QImage::Format_Mono, QImage::Format_RGBA32FPx4,
    };
    for (QImage::Format format : formats) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const QImage source = sample(format);
        const std::optional<QByteArray> png = encodePng(source);
        ASSERT_TRUE(png);
        const QImage decoded = QImage::fromData(*png, "PNG");
        ASSERT_EQ(decoded.size(), source.size());
        EXPECT_EQ(decoded.hasAlphaChannel(), source.hasAlphaChannel());
        // Both sides go to one 16-bit format, with alpha only if the source has it, so an image
        // that decodes into a different format than it was encoded from still compares pixel by
        // pixel.
        const QImage::Format compare = source.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        if (format == QImage::Format_ARGB32_Premultiplied) {
            // Premultiplied pixels lose precision when unpremultiplied for PNG; compare what PNG can hold.
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
        } else {
            EXPECT_EQ(decoded.convertToFormat(compare), source.convertToFormat(compare));
        }
    }
}

TEST(PngEncoding, RowsWiderThanTheEncodersWorkingMemoryRoundTrip)
{
    // 16-bit rows this wide need more row buffers than the encoder keeps in its own block.
    QImage source(120000, 3, QImage::Format_RGBA64);
    for (int y = 0; y < source.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            row[x] = QRgba64::fromRgba64(quint16(x * 31), quint16(y * 4099 + x), quint16(x ^ 0x5A5A), 0xFFFF - x % 977);
    }
    const std::optional<QByteArray> png = encodePng(source);
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGBA64), source);
}

TEST(PngEncoding, KeepsAColourSpaceOtherThanSrgbAndNothingElse)
{
    QImage image = sample(QImage::Format_RGB32);
    image.setText(QStringLiteral("Author"), QStringLiteral("someone"));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage decoded = QImage::fromData(*encodePng(image), "PNG");
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // Text keys set on the image are not written into the PNG.
    EXPECT_TRUE(decoded.textKeys().isEmpty());

    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // An sRGB image is written with no colour-space information, so the decoded image reports
    // none.
    EXPECT_FALSE(QImage::fromData(*encodePng(image), "PNG").colorSpace().isValid());
}

TEST(PngEncoding, NullImageHasNoPng)
{
    EXPECT_FALSE(encodePng(QImage()));
}

}  // namespace
