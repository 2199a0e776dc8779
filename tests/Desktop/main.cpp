// Desktop tests need the throw-away X11 desktop of scripts/desktop-session: the xcb platform, a window
// manager, a D-Bus session and the accessibility bus.
#include <QApplication>
#include <QStandardPaths>

#include "Services/ImageDecodingLimit.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    return RUN_ALL_TESTS();
}
