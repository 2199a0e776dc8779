// Displays of other colour depths than 24 bits, each in a desktop of its own (see the screens entries in
// tests/CMakeLists.txt): a window painted with known colours in the server's own pixel values is captured at
// 16 and 30 bits (and 24, the control) and every pixel of the screenshot is the exact 8-bit colour, through
// Composite and from the screen, through shared memory and through the socket. At 8 bits the application
// says in one line what display it needs and ends with a failure, and a window there fails with the
// sentence for a pixel format that cannot be read.
#include "AcceptanceSupport.h"
#include "ApplicationDriving.h"
#include "DesktopSupport.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowGrabber.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <unistd.h>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace displaydepth {

constexpr int stripeWidth = 10;
constexpr int windowHeight = 60;

struct RootFormat {
    int depth = 0;
    quint32 visual = 0;
    bool trueColor = false;
    quint32 masks[3] = {};  // red, green, blue
};

RootFormat rootFormat(xcb_connection_t* c, const xcb_screen_t* screen)
{
    RootFormat format;
    format.depth = screen->root_depth;
    format.visual = screen->root_visual;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id != screen->root_visual)
                continue;
            format.trueColor = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            format.masks[0] = visual.data->red_mask;
            format.masks[1] = visual.data->green_mask;
            format.masks[2] = visual.data->blue_mask;
        }
    }
    (void)c;
    return format;
}

// A colour as levels of a channel: 0, 1, half, full - 1, full.
enum Level { zero, one, half, nearlyFull, full };

quint32 levelValue(Level level, int bits)
{
    const quint32 top = (quint32(1) << bits) - 1;
    switch (level) {
    case zero: return 0;
    case one: return 1;
    case half: return quint32(1) << (bits - 1);
    case nearlyFull: return top - 1;
    case full: return top;
    }
    return 0;
}

// The stripes of the window, left to right.
const std::array<std::array<Level, 3>, 9> stripes{{
    {zero, zero, zero},
    {full, full, full},
    {full, zero, zero},
    {zero, full, zero},
    {zero, zero, full},
    {half, one, nearlyFull},
    {one, half, zero},
    {nearlyFull, full, half},
    {half, half, half},
}};

// A top-level window of this process in the root's visual, painted in stripes of the server's own pixel
// values, with what each stripe must read as in 8-bit RGB, worked out here on its own.
class StripedWindow {
public:
    StripedWindow()
    {
        m_c = m_x.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_format = rootFormat(m_c, screen);
        m_window = xcb_generate_id(m_c);
        const quint32 values[] = {screen->black_pixel};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_x.root(), 200, 200,
                          uint16_t(stripeWidth * stripes.size()), windowHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_format.visual, XCB_CW_BACK_PIXEL, values);
        const quint32 pid = quint32(getpid());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, m_x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        const QByteArray title = "Colour stripes";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.constData());
        m_gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_c, m_window);
        m_x.flush();
    }
    ~StripedWindow()
    {
        xcb_free_gc(m_c, m_gc);
        xcb_destroy_window(m_c, m_window);
        m_x.flush();
    }

    quint32 id() const { return m_window; }
    const RootFormat& format() const { return m_format; }

    // Paints every stripe again and waits until the server has done so.
    void paint()
    {
        for (size_t i = 0; i < stripes.size(); ++i) {
            // A colour-mapped visual's pixels are indices into its map.
            quint32 pixel = m_format.trueColor ? 0 : quint32(i);
            for (int channel = 0; m_format.trueColor && channel < 3; ++channel) {
                const quint32 mask = m_format.masks[channel];
                pixel |= levelValue(stripes[i][channel], std::popcount(mask)) << std::countr_zero(mask);
            }
            xcb_change_gc(m_c, m_gc, XCB_GC_FOREGROUND, &pixel);
            const xcb_rectangle_t stripe{int16_t(i * stripeWidth), 0, stripeWidth, windowHeight};
            xcb_poly_fill_rectangle(m_c, m_window, m_gc, 1, &stripe);
        }
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // What stripe `i` must read as: each channel's value scaled to 8 bits, to the nearest level.
    QRgb expected(size_t i) const
    {
        int rgb[3] = {};
        for (int channel = 0; channel < 3; ++channel) {
            const int bits = std::popcount(m_format.masks[channel]);
            const double top = double((quint64(1) << bits) - 1);
            rgb[channel] = int(std::lround(levelValue(stripes[i][channel], bits) * 255.0 / top));
        }
        return qRgb(rgb[0], rgb[1], rgb[2]);
    }

    bool waitUntilViewable()
    {
        return waitFor([&] { return serverWindow(m_window).viewable; }, bound::windowShows);
    }

private:
    XcbConnection m_x;
    xcb_connection_t* m_c = nullptr;
    RootFormat m_format;
    quint32 m_window = 0;
    quint32 m_gc = 0;
};

struct GrabberReading {
    const char* name;
    XcbWindowGrabber::Composite composite;
    XcbWindowGrabber::SharedMemory sharedMemory;
};

const GrabberReading readings[] = {
    {"composite, shared memory", XcbWindowGrabber::Composite::whenAvailable, XcbWindowGrabber::SharedMemory::whenAvailable},
    {"composite, socket", XcbWindowGrabber::Composite::whenAvailable, XcbWindowGrabber::SharedMemory::never},
    {"screen, shared memory", XcbWindowGrabber::Composite::never, XcbWindowGrabber::SharedMemory::whenAvailable},
    {"screen, socket", XcbWindowGrabber::Composite::never, XcbWindowGrabber::SharedMemory::never},
};

}  // namespace displaydepth

using namespace displaydepth;

// Run at 16, 24 and 30 bits: every pixel of the screenshot is the window's colour in exact 8-bit RGB.
TEST(DisplayDepth, ScreenshotsHoldTheExactColours)
{
    // Redirection lasts as long as a grabber's connection: the grabbers come before the window, so that
    // what it is painted with stays off-screen for those that read through Composite.
    std::vector<std::unique_ptr<XcbWindowGrabber>> grabbers;
    for (const GrabberReading& reading : readings)
        grabbers.push_back(std::make_unique<XcbWindowGrabber>(reading.composite, QByteArray(), reading.sharedMemory));
    StripedWindow window;
    const RootFormat& format = window.format();
    std::printf("root depth %d, masks %08x %08x %08x\n", format.depth, format.masks[0], format.masks[1],
                format.masks[2]);
    ASSERT_TRUE(format.trueColor);
    ASSERT_TRUE(window.waitUntilViewable());

    for (size_t r = 0; r < std::size(readings); ++r) {
        SCOPED_TRACE(readings[r].name);
        // The window manager may still be raising or placing it: paint and read until it reads whole.
        Result<WindowScreenshot> shot = unexpected(QString());
        QImage image;
        QElapsedTimer waited;
        waited.start();
        bool exact = false;
        while (!exact && waited.elapsed() < bound::pictureSettles.count()) {
            window.paint();
            shot = grabbers[r]->grab(window.id(), qint32(getpid()));
            if (shot) {
                image = shot->image;
                exact = image.width() == int(stripeWidth * stripes.size()) && image.height() == windowHeight;
                for (int x = 0; exact && x < image.width(); ++x) {
                    for (int y = 0; exact && y < image.height(); ++y)
                        exact = image.pixel(x, y) == window.expected(size_t(x / stripeWidth));
                }
            }
            if (!exact)
                QTest::qWait(100);
        }
        ASSERT_TRUE(shot) << shot.error().toStdString();
        if (!exact) {
            for (size_t i = 0; i < stripes.size(); ++i) {
                const int x = int(i) * stripeWidth + stripeWidth / 2;
                if (x < image.width() && image.height() > 0)
                    EXPECT_EQ(image.pixel(x, windowHeight / 2), window.expected(i)) << "stripe " << i;
            }
        }
        EXPECT_TRUE(exact) << "size " << image.width() << "x" << image.height();
    }
}

// Run at 16 and 30 bits: the running application captures a plain red window with its screenshot, copied
// as PNG, every pixel of it pure red, and no note says the screenshot is missing.
class DisplayDepthApplication : public acceptance::AcceptanceFixture {};

TEST_F(DisplayDepthApplication, TheCaptureCarriesTheWindowsExactColours)
{
    writePreferences(R"({"autoCollapseEnabled": false, "autoCopyCapture": true})");
    const std::optional<acceptance::Peer> fixture = acceptance::startPeer(
        QString::fromUtf8(CORVALUME_FIXTURE_APP),
        {u"--title"_s, u"Red at this depth"_s, u"--fill"_s, u"#ff0000"_s, u"--size"_s, u"320x200"_s});
    ASSERT_TRUE(fixture);
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(fixture->window));
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));

    QImage shot;
    (void)waitFor([&] {
        const std::optional<QByteArray> png = tryReadClipboard(u"image/png"_s);
        return png && shot.loadFromData(*png, "PNG");
    }, bound::reaction);
    ASSERT_FALSE(shot.isNull()) << "no screenshot was copied";
    const QByteArray text = clipboardText();
    EXPECT_FALSE(text.contains("Screenshot unavailable")) << text.left(800).toStdString();
    EXPECT_EQ(shot.size(), fixture->frame.size());
    int other = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            other += shot.pixel(x, y) != qRgb(255, 0, 0);
    }
    EXPECT_EQ(other, 0) << "pixels not pure red, the first " << std::hex << shot.pixel(0, 0);
    saveStep(1, u"depth-%1-captured"_s.arg(XcbConnection().rootDepth()));
    EXPECT_EQ(terminate(*app), 0);
}

// Run at 8 bits: the application cannot draw there, says what it needs in one line and fails; a window's
// pixels, colour-map indices, cannot be read and the grab says so.
TEST(DisplayDepth, AtEightBitsTheApplicationSaysWhatItNeeds)
{
    {
        StripedWindow window;
        ASSERT_EQ(window.format().depth, 8);
        ASSERT_TRUE(window.waitUntilViewable());
        window.paint();
        XcbWindowGrabber grabber;
        const Result<WindowScreenshot> shot = grabber.grab(window.id(), qint32(getpid()));
        ASSERT_FALSE(shot);
        EXPECT_EQ(shot.error(), WindowGrabber::unreadablePixelsReason());
    }

    QProcess app;
    app.start(QString::fromUtf8(CORVALUME_APP), {});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(app.waitForFinished(bound::ms(bound::appStarts))) << "it runs on a display it cannot draw on";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_NE(app.exitCode(), 0);
    const QString said = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(said, u"Corvalume needs a TrueColor X display of at least 15 bits per pixel; this one has 8 bits per "
                    u"pixel with a colour map.\n"_s);
}
