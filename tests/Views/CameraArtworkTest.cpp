/*
 * Checks CameraArtwork's pictures. The shared table from images() has a non-null picture for every
 * shutter sound and is the same object on each call. load(), given a folder, keeps only the
 * pictures that exist and decode, and gives no entry for the rest.
 */
#include "Views/CameraArtwork.h"

#include "Support/ResourceLocator.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(CameraArtwork, ShippedPicturesLoadForEveryShutterChoice)
{
    const auto& images = CameraArtwork::images();
    for (CaptureShutterSound sound : CaptureShutterSound::allCases()) {
        SCOPED_TRACE(sound.rawValue().toStdString());
        ASSERT_TRUE(images.contains(sound));
        EXPECT_FALSE(images.value(sound).isNull());
    }
    // The same address on a second call shows the table is built once and kept.
    EXPECT_EQ(&CameraArtwork::images(), &images);  // built once
}

TEST(CameraArtwork, MissingOrUnreadablePicturesHaveNoEntry)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::darkGray);
    ASSERT_TRUE(picture.save(QDir(folder.path()).filePath(u"CameraXT3.png"_s)));
    QFile broken(QDir(folder.path()).filePath(u"CameraX100S.png"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a PNG at all");
    broken.close();
    // No CameraFinePixF11.png.

    const auto images = CameraArtwork::load(ResourceLocator(folder.path(), {}));
    // Only the valid CameraXT3.png loads; the unreadable file and the missing file leave no entry
    // rather than a null image.
    EXPECT_EQ(images.size(), 1);
    EXPECT_EQ(images.value(CaptureShutterSound::xt3).size(), QSize(30, 20));
    EXPECT_FALSE(images.contains(CaptureShutterSound::x100s));
    EXPECT_FALSE(images.contains(CaptureShutterSound::finepixF11));
}

}  // namespace
