#include "Support/ScreenshotImage.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

TEST(ScreenshotImage, OnlyWholePngPicturesArePrepared)
{
    const QByteArray png = encoded(solid(40, 30), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> size;
    };
    const std::vector<Case> cases = {
        {"PNG", png, QSize(40, 30)},
        {"one pixel", encoded(solid(1, 1), "PNG"), QSize(1, 1)},
        {"JPEG, although it decodes", encoded(solid(40, 30), "JPEG"), std::nullopt},
        {"signature only", png.left(8), std::nullopt},
        {"cut short", png.left(png.size() / 2), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    const bool writesTiff = QImageWriter::supportedImageFormats().contains("tiff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PreparedScreenshot> prepared = ScreenshotImage::prepare(c.bytes);
        ASSERT_EQ(prepared.has_value(), c.size.has_value());
        if (!prepared)
            continue;
        EXPECT_EQ(prepared->pixelSize, *c.size);
        if (writesTiff) {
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
    const std::vector<Case> cases = {
        {{100, 100}, {100, 25}}, {{800, 800}, {400, 100}}, {{400, 100}, {400, 100}},
        {{1, 1}, {1, 1}},        {{}, {400, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(c.bound.width(), c.bound.height())));
        EXPECT_EQ(ScreenshotImage::decode(png, c.bound).size(), c.size);
    }
    EXPECT_EQ(ScreenshotImage::decodeScaled(png, QSize(7, 3)).size(), QSize(7, 3));
    EXPECT_TRUE(ScreenshotImage::decode(png.left(40), QSize(10, 10)).isNull());
    EXPECT_TRUE(ScreenshotImage::decode(QByteArray(), QSize(10, 10)).isNull());
}

}  // namespace
