// Corvalume's entry: refuses to start outside an X11 session, then runs the application with no window
// of its own and no taskbar entry until the menu, a relaunch or SIGTERM/SIGINT ends it.
#include "App/CorvalumeApp.h"
#include "Platform/Linux/XcbConnection.h"
#include "Services/ImageDecodingLimit.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Only X11 will do: never let Qt pick Wayland, and say so in one sentence when there is no X display.
    {
        const corvalume::XcbConnection probe;
        if (!probe.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(probe.error()));
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    corvalume::installImageDecodingLimit();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvalume"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvalume"));
    QApplication::setDesktopFileName(QStringLiteral("corvalume"));
    QApplication::setQuitOnLastWindowClosed(false);

    corvalume::CorvalumeApp app;
    return app.exec();
}
