/*
 * Checks the symbol table that maps the names the views draw with to code points in the installed
 * icon font. The name list below is matched against Symbols::names(), and the table must not
 * repeat a name. Each entry must resolve to one glyph with a non-empty outline in the font file
 * itself. Symbols::image must paint only the requested colour at full opacity, and unknown, empty
 * or differently cased names must give nothing.
 */
#include "Views/Symbols.h"

#include "Views/Fonts.h"

#include <QPainterPath>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Loads the font straight from its file under Fonts::fontDirectory() at 24 px, so the glyph checks
// read that exact file rather than whatever font the application has registered.
QRawFont installedSymbolFont()
{
    return QRawFont(Fonts::fontDirectory() + u"/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s,
                    24);
}

// Every name the views use, as they spell it.
const QStringList viewSymbols{
    u"accessibility"_s, u"arrow.clockwise"_s, u"arrow.down.to.line"_s, u"camera"_s, u"camera.fill"_s,
    u"camera.viewfinder"_s, u"checkmark"_s, u"checkmark.circle"_s, u"checkmark.circle.fill"_s,
    u"chevron.left"_s, u"chevron.up"_s, u"clock"_s, u"clock.arrow.circlepath"_s, u"doc.on.doc"_s,
    u"doc.text"_s, u"doc.text.magnifyingglass"_s, u"exclamationmark.circle"_s,
    u"exclamationmark.circle.fill"_s, u"folder"_s, u"hand.draw"_s, u"info.circle"_s, u"keyboard"_s,
    u"list.bullet.indent"_s, u"lock"_s, u"lock.fill"_s, u"lock.open"_s, u"macwindow"_s, u"magnifyingglass"_s,
    u"photo"_s, u"photo.badge.exclamationmark"_s, u"rectangle.inset.filled"_s, u"rectangle.on.rectangle"_s,
    u"slider.horizontal.3"_s, u"square.and.arrow.down"_s, u"square.and.arrow.up"_s, u"square.on.square"_s,
    u"text.alignleft"_s, u"text.viewfinder"_s, u"tray"_s, u"viewfinder"_s, u"xmark"_s, u"xmark.circle.fill"_s,
};

TEST(Symbols, TableCoversEveryNameTheViewsUse)
{
    // Each name the views spell must be found as written, since the lookup is checked below to be
    // case-sensitive.
    const QStringList names = Symbols::names();
    for (const QString& name : viewSymbols)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    // A repeated name makes the set one shorter than the list: a list of 42 names holding one of
    // them twice gives a set of 41, and the sizes differ.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());  // no name twice
}

// Supporting the code point is not enough: the glyph string must map to exactly one glyph index,
// and that glyph must have a non-empty outline, so an entry that draws blank fails here.
TEST(Symbols, EveryGlyphExistsAndDrawsInTheInstalledFont)
{
    const QRawFont font = installedSymbolFont();
    ASSERT_TRUE(font.isValid());
    for (const QString& name : Symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        const auto code = Symbols::codePoint(name);
        ASSERT_TRUE(code.has_value());
        EXPECT_TRUE(font.supportsCharacter(uint(*code)));
        const QList<quint32> glyphs = font.glyphIndexesForString(Symbols::glyph(name));
        ASSERT_EQ(glyphs.size(), 1);
        EXPECT_FALSE(font.pathForGlyph(glyphs.front()).isEmpty());
    }
}

TEST(Symbols, DrawnInTheRequestedColourAndUnknownNamesDrawNothing)
{
    // The image is drawn with the application's fonts, so they are registered first and the test
    // stops if that fails.
    ASSERT_TRUE(Fonts::registerApplicationFonts());
    const QColor mint(138, 232, 196);
    // A 20-point symbol at scale 2 gives a 40 × 40 image, as checked next.
    const QImage image = Symbols::image(u"checkmark.circle.fill", 20, mint, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 40));
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only fully opaque pixels are compared, because antialiased edge pixels have partial
            // alpha and a blended colour; masking with 0xffffff drops the alpha byte before the
            // colour compare.
            if (qAlpha(pixel) == 255) {
                ++painted;
                EXPECT_EQ(pixel & 0xffffff, mint.rgb() & 0xffffff);
            }
        }
    }
    // 400 is a quarter of the 1600 pixels in the 40 × 40 image.
    EXPECT_GT(painted, 400);  // a filled circle, not a fallback box or nothing

    // An unknown name gives a null image rather than a placeholder.
    EXPECT_TRUE(Symbols::image(u"no.such.symbol", 20, mint).isNull());
    EXPECT_TRUE(Symbols::glyph(u"").isEmpty());
    // The lookup is case-sensitive: "camera.fill" is in the table, but "Camera.Fill" has no code
    // point.
    EXPECT_FALSE(Symbols::codePoint(u"Camera.Fill").has_value());
}

}  // namespace
