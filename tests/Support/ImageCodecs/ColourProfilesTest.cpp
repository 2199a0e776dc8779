#include "Support/ImageCodecs/ColourProfiles.h"

#include "Services/ImportFixtures.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::imagefiles;
namespace fx = corvalume::fixtures;

namespace {

// The header's fields are numbers until checked: a colour space no model has, or a header cut short, is
// "other", and a profile a PNG's iCCP chunk cannot carry as it is goes into no kept colour space.
TEST(ColourProfiles, HeaderFieldsAreCheckedBeforeTheyAreTakenForWhatTheyName)
{
    const QByteArray rgb = fx::wideRgbProfile(256);
    const QByteArray grey = fx::greyProfile(1.0);
    EXPECT_EQ(profileModelOf(rgb), ProfileModel::rgb);
    EXPECT_EQ(profileModelOf(grey), ProfileModel::grey);
    EXPECT_EQ(profileModelOf(fx::turnedInksCmykProfile()), ProfileModel::cmyk);
    EXPECT_EQ(profileModelOf(fx::withProfileField(rgb, 16, 0xffffffffu)), ProfileModel::other);
    EXPECT_EQ(profileModelOf(rgb.left(100)), ProfileModel::other);
    EXPECT_EQ(profileModelOf({}), ProfileModel::other);

    EXPECT_TRUE(keepsInPng(rgb));
    EXPECT_TRUE(keptColorSpaceOf(rgb).isValid());
    const struct {
        const char* name;
        QByteArray profile;
    } unfit[] = {
        {"rendering intent 0x00010000", fx::withProfileField(rgb, 64, 0x00010000u)},
        {"rendering intent 0xffffffff", fx::withProfileField(rgb, 64, 0xffffffffu)},
        {"a length that is not its own", fx::withProfileField(rgb, 0, quint32(rgb.size() + 4))},
        {"no profile signature", fx::withProfileField(rgb, 36, 0)},
        {"a device link", fx::withProfileField(rgb, 12, 0x6c696e6bu)},
        {"a tag past its end", fx::withProfileField(rgb, 128 + 4 + 4, quint32(rgb.size()))},
        {"more tags than it holds", fx::withProfileField(rgb, 128, 0x10000000u)},
    };
    for (const auto& c : unfit) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(keepsInPng(c.profile));
        EXPECT_FALSE(keptColorSpaceOf(c.profile).isValid());
    }
    EXPECT_FALSE(keptColorSpaceOf(grey).isValid()) << "grey profiles convert the pixels";
}

// lcms2 reads a profile within its bound, and a profile that needs more fails as out of memory would,
// saying so.
TEST(ColourProfiles, TheColourEngineHoldsNoMoreThanItsBound)
{
    const QByteArray table = fx::wideRgbProfile(256, 33);  // a lookup table of 33^3 entries
    const ColourEngine engine(ColourEngine::boundFor(table.size()));
    const Profile opened = engine.open(table);
    ASSERT_TRUE(opened);
    const Profile srgb = engine.srgb();
    EXPECT_TRUE(engine.transform(opened.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8));
    EXPECT_GT(engine.peakBytes(), 0);
    EXPECT_LE(engine.peakBytes(), ColourEngine::boundFor(table.size()));
    EXPECT_FALSE(engine.passedBound());

    const ColourEngine small(64 * 1024);
    EXPECT_FALSE(small.open(table));
    EXPECT_TRUE(small.passedBound());
    EXPECT_LE(small.peakBytes(), 64 * 1024);

    // Within the bound, the table's colours go into the pixels.
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(Qt::gray);
    EXPECT_EQ(applyIccProfile(image, table), ProfileUse::applied);
}

}  // namespace
