// Desktop tests need the throw-away X11 desktop of scripts/desktop-session: the xcb platform, a window
// manager, a D-Bus session and the accessibility bus.
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QStandardPaths>

#include "ApplicationDriving.h"

#include "Services/ImageDecodingLimit.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;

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

#ifdef CORVALUME_APP
// Every test finds its desktop without a corvalume it did not start, and leaves it so, even when it
// fails half-way or the instance it drove started itself anew out of its reach: an instance still running
// on this desktop is named in the log and ended by its process id, and the hot key is free again before
// the next test. Each test runs as a program of its own, so the one that starts also cleans up after a
// test that could not.
class NoInstanceLeftBehind final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        corvalume::desktop::endLeftBehind(QString::fromUtf8(CORVALUME_APP),
                                          u"Before %1: a corvalume left by an earlier test"_s.arg(nameOf(test)));
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        corvalume::desktop::endLeftBehind(QString::fromUtf8(CORVALUME_APP),
                                          u"After %1: a corvalume the test started"_s.arg(nameOf(test)));
    }
    static QString nameOf(const ::testing::TestInfo& test)
    {
        return QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name());
    }
};
#endif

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
#ifdef CORVALUME_APP
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoInstanceLeftBehind);
#endif
    return RUN_ALL_TESTS();
}
