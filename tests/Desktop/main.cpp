// Desktop tests need the throw-away X11 desktop of scripts/desktop-session: the xcb platform, a window
// manager, a D-Bus session and the accessibility bus.
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QStandardPaths>

#include "Services/ImageDecodingLimit.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Every test starts with the pointer where a fresh desktop has it, the middle of the screen, whatever
// the test before it pointed at: resting on a spot where a window opens, it would hover that window.
class PointerAtRest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen->virtualGeometry();
        QCursor::setPos(screen, desktop.x() + desktop.width() / 2, desktop.y() + desktop.height() / 2);
        (void)QCursor::pos(screen);  // a round trip: the pointer has moved once it answers
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();  // listing needs no display
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "desktop tests need DISPLAY: run them through scripts/desktop-session\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QStandardPaths::setTestModeEnabled(true);
    corvalume::installImageDecodingLimit();
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerAtRest);
    return RUN_ALL_TESTS();
}
