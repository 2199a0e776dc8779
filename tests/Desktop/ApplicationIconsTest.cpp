// The icon of a captured window's application, read from a real X server: the window's _NET_WM_ICON, else
// its WM_HINTS icon pixmap (through its mask when it has one), else the icon its desktop entry names,
// else none.
#include "Platform/Linux/XcbApplicationIcons.h"
#include "Platform/Linux/XcbConnection.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Pixel values written straight into depth-24 pixmaps; the cases below read them back as red and
// green.
constexpr quint32 redPixel = 0xFF0000, greenPixel = 0x00FF00;

// Windows and pixmaps made on a connection of the test's own, gone with it.
class IconWindows {
public:
    // `x` is declared before `c` and so is constructed first, which makes its raw connection
    // available here.
    IconWindows() : c(x.get()) {}

    // An unmapped 10 × 10 input-output window under the root, with no attributes set.
    quint32 window()
    {
        const quint32 id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return id;
    }

    // A pixmap of `depth` filled with `pixel`, then `part` of it (when given) with `partPixel`.
    quint32 pixmap(int depth, QSize size, quint32 pixel, QRect part = {}, quint32 partPixel = 0)
    {
        const quint32 id = xcb_generate_id(c);
        xcb_create_pixmap(c, uint8_t(depth), id, x.root(), uint16_t(size.width()), uint16_t(size.height()));
        fill(id, QRect(QPoint(), size), pixel);
        if (!part.isEmpty())
            fill(id, part, partPixel);
        return id;
    }

    // The id of a pixmap made and freed again.
    quint32 gonePixmap()
    {
        // The id stays with the test after it is freed, so a hint can name a pixmap the server no
        // longer has.
        const quint32 id = pixmap(24, {4, 4}, 0);
        xcb_free_pixmap(c, id);
        return id;
    }

    void setNetWmIcon(quint32 window, const std::vector<quint32>& values)
    {
        // Replaces the property with 32-bit cardinals: each image is its width and height followed
        // by its pixels, as netIcon lays them out.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.data());
    }

    void setHints(quint32 window, quint32 pixmap, quint32 mask)
    {
        // ICCCM's IconPixmapHint and IconMaskHint flags; the mask flag is set only when a mask is
        // given.
        const quint32 iconPixmap = 1u << 2, iconMask = 1u << 5;
        // Nine 32-bit fields: the flags first, the icon pixmap at index 3 and its mask at index 7,
        // and every other field 0.
        const quint32 hints[9] = {iconPixmap | (mask ? iconMask : 0u), 0, 0, pixmap, 0, 0, 0, mask, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    }

    // Everything asked so far is done once the server answers.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    XcbConnection x;

private:
    // The graphics context exists for this one fill and is freed right after. Requests are only
    // queued until sync() waits for a reply.
    void fill(quint32 drawable, QRect rect, quint32 pixel)
    {
        const quint32 gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, drawable, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r{int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())};
        xcb_poly_fill_rectangle(c, drawable, gc, 1, &r);
        xcb_free_gc(c, gc);
    }

    xcb_connection_t* c;
};

// A square _NET_WM_ICON image of one ARGB colour.
std::vector<quint32> netIcon(quint32 side, quint32 argb)
{
    // Width and height, then side × side pixels of `argb`; a side of 16 gives 2 + 256 values.
    std::vector<quint32> values{side, side};
    values.resize(2 + side * side, argb);
    return values;
}

class ApplicationIconsTest : public ::testing::Test {
protected:
    // The theme search paths and theme name are process-wide, so they are saved here for TearDown
    // before being pointed at the theme built in the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(windows.x.isValid());
        ASSERT_TRUE(folder.isValid());
        // A one-icon theme, and desktop entries that name its icon, a picture file, and an icon nowhere.
        const QDir theme(folder.filePath(u"icons/corvalume-test"_s));
        ASSERT_TRUE(theme.mkpath(u"48x48/apps"_s));
        // A minimal theme index with one fixed 48-pixel directory, holding the png written next.
        write(theme.filePath(u"index.theme"_s),
              "[Icon Theme]\nName=Test\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        QImage blue(48, 48, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(theme.filePath(u"48x48/apps/org.example.tool.png"_s)));
        const QString picture = folder.filePath(u"picture.png"_s);
        ASSERT_TRUE(blue.save(picture));
        const QDir applications(folder.filePath(u"applications"_s));
        ASSERT_TRUE(applications.mkpath(u"."_s));
        const auto entry = [&](const QString& id, const QString& icon) {
            write(applications.filePath(id + u".desktop"_s),
                  ("[Desktop Entry]\nType=Application\nName=" + id + "\nIcon=" + icon + "\n").toUtf8());
        };
        entry(u"org.example.tool"_s, u"org.example.tool"_s);
        entry(u"pictured"_s, picture);
        // A relative icon path that leads back into the theme's own folder.
        entry(u"climbing"_s, u"../corvalume-test/48x48/apps/org.example.tool"_s);
        entry(u"unthemed"_s, u"org.example.nowhere"_s);

        savedPaths = QIcon::themeSearchPaths();
        savedName = QIcon::themeName();
        QIcon::setThemeSearchPaths({folder.filePath(u"icons"_s)});
        QIcon::setThemeName(u"corvalume-test"_s);
        icons = std::make_unique<XcbApplicationIcons>(
            QByteArray(), std::make_shared<XdgDesktopEntries>(QStringList{applications.path()}, u"en_GB"_s));
    }

    void TearDown() override
    {
        // Restores the saved settings so later tests in the same process see the theme as before.
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedName);
    }

    static void write(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // In the capture's order: the window's own icon, else its desktop entry's.
    QImage lookup(quint32 window, const QString& bundleIdentifier)
    {
        const QImage own = icons->windowIcon(window);
        return own.isNull() ? icons->desktopEntryIcon(bundleIdentifier) : own;
    }

    IconWindows windows;
    QTemporaryDir folder;
    std::unique_ptr<XcbApplicationIcons> icons;
    QStringList savedPaths;
    QString savedName;
};

TEST_F(ApplicationIconsTest, TheWindowsOwnIconThenItsDesktopEntrysThenNone)
{
    struct Case {
        const char* name;
        std::function<void(IconWindows&, quint32 window)> set;
        QString bundleIdentifier;
        QSize size;                                 // empty: no icon
        std::function<bool(const QImage&)> looks;  // what the icon shows
    };
    const auto colourAt = [](QPoint point, QColor expected) {
        return [point, expected](const QImage& icon) { return icon.pixelColor(point) == expected; };
    };
    // Each case sets up a fresh window, names the bundle identifier for the desktop-entry
    // fallback, expects a size (empty for no icon), and may check pixels.
    const Case cases[] = {
        {"_NET_WM_ICON: the smallest size that covers the slot, before the hints",
         [](IconWindows& w, quint32 window) {
             // Images of 16, 64 and 128 pixels in one property, in that order; the case expects
             // the 64-pixel green one.
             std::vector<quint32> values = netIcon(16, 0xFF0000FF);
             const std::vector<quint32> large = netIcon(64, 0xFF00FF00);
             values.insert(values.end(), large.begin(), large.end());
             const std::vector<quint32> huge = netIcon(128, 0xFFFF0000);
             values.insert(values.end(), huge.begin(), huge.end());
             w.setNetWmIcon(window, values);
             w.setHints(window, w.pixmap(24, {32, 32}, redPixel), 0);
         },
         u"org.example.tool"_s, {64, 64}, colourAt({32, 32}, Qt::green)},
        {"_NET_WM_ICON claiming more than it holds: the hints",
         [](IconWindows& w, quint32 window) {
             // Declares 64 × 64 but carries only two pixels, so the red hint pixmap is expected
             // instead.
             w.setNetWmIcon(window, {64, 64, 0xFF00FF00, 0xFF00FF00});
             w.setHints(window, w.pixmap(24, {32, 32}, redPixel), 0);
         },
         QString(), {32, 32}, colourAt({16, 16}, Qt::red)},
        {"WM_HINTS pixmap through its mask",
         [](IconWindows& w, quint32 window) {
             // The depth-1 mask is 1 on its left half, so the icon's left half is expected opaque
             // red and its right half transparent.
             w.setHints(window, w.pixmap(24, {32, 32}, redPixel), w.pixmap(1, {32, 32}, 0, {0, 0, 16, 32}, 1));
         },
         u"org.example.tool"_s, {32, 32},
         [](const QImage& icon) {
             return icon.pixelColor(8, 16) == QColor(Qt::red) && icon.pixelColor(24, 16).alpha() == 0;
         }},
        {"WM_HINTS pixmap without a mask",
         [](IconWindows& w, quint32 window) { w.setHints(window, w.pixmap(24, {40, 20}, greenPixel), 0); },
         QString(), {40, 20},
         [](const QImage& icon) { return icon.pixelColor(30, 10) == QColor(Qt::green); }},
        {"WM_HINTS bitmap: black on white",
         [](IconWindows& w, quint32 window) { w.setHints(window, w.pixmap(1, {16, 16}, 0, {0, 0, 8, 16}, 1), 0); },
         QString(), {16, 16},
         [](const QImage& icon) {
             // A depth-1 icon without a mask: bit 1 on the left reads as black, and 0 on the right
             // as white.
             return icon.pixelColor(4, 8) == QColor(Qt::black) && icon.pixelColor(12, 8) == QColor(Qt::white);
         }},
        {"WM_HINTS naming a pixmap that is gone: the desktop entry",
         [](IconWindows& w, quint32 window) { w.setHints(window, w.gonePixmap(), 0); }, u"org.example.tool"_s,
         {48, 48}, colourAt({24, 24}, Qt::blue)},
        {"the desktop entry's theme icon", [](IconWindows&, quint32) {}, u"org.example.tool"_s, {48, 48},
         colourAt({24, 24}, Qt::blue)},
        {"the desktop entry's picture file", [](IconWindows&, quint32) {}, u"pictured"_s, {48, 48},
         colourAt({24, 24}, Qt::blue)},
        {"an entry's icon name that climbs out of the theme: none", [](IconWindows&, quint32) {}, u"climbing"_s, {}, {}},
        {"an entry's icon the theme lacks: none", [](IconWindows&, quint32) {}, u"unthemed"_s, {}, {}},
        {"no icon and no entry: none", [](IconWindows&, quint32) {}, u"org.example.absent"_s, {}, {}},
        {"an imported shot has no identifier: none", [](IconWindows&, quint32) {}, QString(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window, so no property carries over from an earlier case.
        const quint32 window = windows.window();
        c.set(windows, window);
        // The property, pixmap and free requests must reach the server before the lookup reads
        // them back.
        windows.sync();
        const QImage icon = lookup(window, c.bundleIdentifier);
        // A null icon compares as an empty size, matching the cases that expect none. A size
        // mismatch ends the test here, before any pixel is read.
        ASSERT_EQ(icon.isNull() ? QSize() : icon.size(), c.size);
        if (c.looks) {
            EXPECT_TRUE(c.looks(icon));
        }
        // A null icon has sides of 0, so this holds for it too.
        EXPECT_LE(std::max(icon.width(), icon.height()), ApplicationIcons::maximumSide);
    }
    // A destroyed window's id checks the lookup against a window the server no longer knows.
    const quint32 gone = windows.window();
    xcb_destroy_window(windows.x.get(), gone);
    windows.sync();
    EXPECT_TRUE(icons->windowIcon(gone).isNull()) << "a window that is gone has none";
}

}  // namespace
