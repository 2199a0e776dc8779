// Desktop tests need a throw-away X11 desktop of scripts/desktop-session: the xcb platform, a window
// manager, a D-Bus session and the accessibility bus. A test program started outside one starts one for
// itself.
#include <QApplication>
#include <QFile>
#include <QCursor>
#include <QScreen>
#include <QStandardPaths>

#include "ApplicationDriving.h"
#include "KeyPresses.h"

#include "Services/ImageDecodingLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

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

// Every test starts with no key down, whatever the test before it left held (a failure half-way through a
// press, a peer that ended holding one): a Ctrl still down on a keyboard would turn the next test's key
// into a chord of it. What is let go of is named in the log.
class KeysAtRest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        using corvalume::desktop::KeySource;
        for (const KeySource source : {KeySource::xtest, KeySource::keyboard}) {
            for (const std::string& key : corvalume::desktop::keysDownOn(source).value_or(std::vector<std::string>{})) {
                std::fprintf(stderr, "Before %s.%s: %s was left down on the %s keyboard: letting go of it\n",
                             test.test_suite_name(), test.name(), key.c_str(),
                             source == KeySource::xtest ? "XTest" : "server's");
                corvalume::desktop::sendKey(key.c_str(), false, source);
            }
        }
    }
};

// Set by a test program for every program it starts, and passed on by those in turn, to its own pid: a
// process that has it was started under a test program, and a test program that finds it set runs inside
// another's test (a death test, or a test that runs one of its own tests as a program of its own).
const char* const testProgramVariable = "CORVALUME_TEST_PROGRAM";

// Every test leaves its desktop as it found it, even when it fails half-way: whatever the test or the
// application started that still runs when the test ends (a peer, an instance that started itself anew out
// of the test's reach, a settings program or file manager it asked for, a service the session bus started
// for them) is named in the log and ended by its process id, and its windows are gone, before the next test
// starts; the capture hot key is free again. Each test runs as a program of its own, and one that ended
// before it could clean up (a crash) leaves what it started to the next one, which ends it first. Nothing
// outside this test's desktop is touched, nor the desktop itself.
class NothingLeftRunning final : public ::testing::EmptyTestEventListener {
public:
    explicit NothingLeftRunning(bool nested) : m_nested(nested) {}

private:
    using DesktopProcess = corvalume::desktop::DesktopProcess;

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        // Inside another test program, what runs beside it is that program's own.
        if (!m_nested) {
            end(u"Before %1: left by an earlier test"_s.arg(nameOf(test)),
                [](const DesktopProcess& process) { return !process.testProgram.isEmpty(); });
        }
        m_before = corvalume::desktop::desktopProcesses();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        end(u"After %1: started by the test or the application"_s.arg(nameOf(test)),
            [this](const DesktopProcess& process) { return std::ranges::find(m_before, process) == m_before.end(); });
    }
    static void end(const QString& where, const std::function<bool(const DesktopProcess&)>& ends)
    {
        if (corvalume::desktop::endDesktopProcesses(where, ends) > 0 && !corvalume::desktop::waitForHotKeyFree())
            std::fprintf(stderr, "%s: Ctrl+Shift+2 is still held by another client\n", qPrintable(where));
    }
    static QString nameOf(const ::testing::TestInfo& test)
    {
        return QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name());
    }

    bool m_nested;
    std::vector<DesktopProcess> m_before;
};

// Under ctest, with several desktops side by side (scripts/desktop-session --desktops N), a program not yet
// in a desktop (a screen test starts one of its own) joins the one ctest gave it:
// CTEST_RESOURCE_GROUP_0_DESKTOP says "id:ID,slots:1", and the file ID there holds the desktop's environment,
// NAME=VALUE for what it sets and NAME for what it leaves out.
void joinGivenDesktop()
{
    const QByteArray given = qgetenv("CTEST_RESOURCE_GROUP_0_DESKTOP");
    if (!qEnvironmentVariableIsEmpty("CORVALUME_DESKTOP_SESSION") || qgetenv("CTEST_RESOURCE_GROUP_0") != "desktop"
        || !given.startsWith("id:") || qEnvironmentVariableIsEmpty("CORVALUME_DESKTOPS"))
        return;
    QFile file(qEnvironmentVariable("CORVALUME_DESKTOPS") + u'/' + QString::fromLatin1(given.mid(3).split(',').value(0)));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the desktop's environment in %s\n", qPrintable(file.fileName()));
        return;
    }
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (const qsizetype equals = entry.indexOf('='); equals > 0)
            qputenv(entry.left(equals).constData(), entry.mid(equals + 1));
        else if (!entry.isEmpty())
            qunsetenv(entry.constData());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<char*> given(argv, argv + argc);  // before GoogleTest takes its flags out
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();  // listing needs no display
    joinGivenDesktop();
    if (qEnvironmentVariableIsEmpty("CORVALUME_DESKTOP_SESSION")) {
        // Not in a throw-away desktop: the program runs again inside one of its own.
        const QByteArray session = CORVALUME_SOURCE_DIR "/scripts/desktop-session";
        std::vector<char*> arguments{const_cast<char*>(session.constData()), const_cast<char*>("--")};
        arguments.insert(arguments.end(), given.begin(), given.end());
        arguments.push_back(nullptr);
        ::execv(session.constData(), arguments.data());
        std::perror(session.constData());
        return 1;
    }
    const bool nested = qEnvironmentVariableIsSet(testProgramVariable);
    qputenv(testProgramVariable, QByteArray::number(qint64(::getpid())));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QStandardPaths::setTestModeEnabled(true);
    corvalume::installImageDecodingLimit();
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerAtRest);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NothingLeftRunning(nested));
    // Inside another test program, the keys held are that program's own.
    if (!nested)
        ::testing::UnitTest::GetInstance()->listeners().Append(new KeysAtRest);
    return RUN_ALL_TESTS();
}
