// Corvalume's entry: refuses to start outside an X11 session or on a display it cannot draw on, hands
// over to the Corvalume that already runs on this X server however DISPLAY names it, or runs the
// application with no window of its own and no taskbar entry until the menu, a relaunch or SIGTERM/SIGINT
// ends it.
#include "App/CorvalumeApp.h"
#include "App/SingleInstance.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbInstanceSelection.h"
#include "Services/ImageDecodingLimit.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <malloc.h>

int main(int argc, char** argv)
{
    // Only X11 will do: never let Qt pick Wayland, and say so in one sentence when there is no X display.
    {
        const corvalume::XcbConnection probe;
        if (!probe.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(probe.error()));
            return 1;
        }
        if (const std::optional<QString> unsupported = corvalume::unsupportedDisplay(probe)) {
            std::fprintf(stderr, "%s\n", qPrintable(*unsupported));
            return 1;
        }
    }
    // Every capture allocates and frees buffers of a screenshot's size. With glibc's sliding threshold
    // they soon come from the heap, whose freed holes stay resident; a fixed threshold keeps them in
    // their own mappings, handed back to the system when freed, so a long session stays level.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "xcb");
    corvalume::installImageDecodingLimit();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvalume"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvalume"));
    QApplication::setDesktopFileName(QStringLiteral("corvalume"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything is read, grabbed or written: a second start only brings the running one forward.
    using corvalume::SingleInstance;
    SingleInstance instance(SingleInstance::standardFolder(), std::make_unique<corvalume::XcbInstanceSelection>());
    switch (instance.claim(std::chrono::seconds(15))) {
    case SingleInstance::Claim::running:
        if (!instance.problem().isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(instance.problem()));
        break;
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::noAnswer:
        std::fprintf(stderr, "Corvalume is already running but does not answer.\n");
        return 1;
    case SingleInstance::Claim::unreachable:
        std::fprintf(stderr, "%s\n", qPrintable(instance.problem()));
        return 1;
    }

    // Once it has ended, a termination signal while Qt closes down changes nothing, as one while the
    // application was ending did: it leaves the signals ignored.
    corvalume::CorvalumeApp app(instance);
    return app.exec();
}
