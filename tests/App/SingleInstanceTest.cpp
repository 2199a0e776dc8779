// One running instance per X display of the user: a later start on the same display hands over to it,
// waits for it while it is ending, and nobody but its own user reaches it; another display sharing the
// runtime folder runs its own. The socket keeps listening through a shortage of descriptors. (The real
// program's starts are in the desktop tests.)
#include "App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Claim = SingleInstance::Claim;

// A later start, claiming on a thread of its own: it blocks until it is answered, while the running
// instance answers from this thread's event loop.
class LaterStart {
public:
    LaterStart(const QString& folder, std::chrono::milliseconds patience, const QString& display = u":0"_s)
        : m_thread(QThread::create(
            [this, folder, patience, display] { m_claim = SingleInstance(folder, display).claim(patience); }))
    {
        m_thread->start();
    }
    ~LaterStart() { m_thread->wait(); }

    // Runs this thread's event loop until the start has its answer.
    std::optional<Claim> answer()
    {
        if (!QTest::qWaitFor([this] { return m_thread->isFinished(); }, 20000))
            return std::nullopt;
        return m_claim;
    }

private:
    std::optional<Claim> m_claim;
    std::unique_ptr<QThread> m_thread;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // The running instance, counting the starts that hand over to it.
    std::unique_ptr<SingleInstance> run(const QString& display = u":0"_s)
    {
        auto instance = std::make_unique<SingleInstance>(runtime.path(), display);
        EXPECT_EQ(instance->claim(0ms), Claim::running);
        instance->onActivate = [this] { ++activations; };
        return instance;
    }

    QTemporaryDir runtime;
    int activations = 0;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverToTheRunningOne)
{
    const auto running = run();
    LaterStart later(runtime.path(), 15s);
    EXPECT_EQ(later.answer(), Claim::handedOver);
    EXPECT_EQ(activations, 1);

    // Without an event loop to answer, a start with no patience has no answer.
    EXPECT_EQ(SingleInstance(runtime.path(), u":0"_s).claim(0ms), Claim::noAnswer);
}

TEST_F(SingleInstanceTest, WhileTheRunningOneIsEndingALaterStartWaitsAndTakesOver)
{
    auto ending = run();
    ending->setAnswering(false);  // quitting, or relaunching itself
    LaterStart later(runtime.path(), 15s);
    QCoreApplication::processEvents();
    ending.reset();
    EXPECT_EQ(later.answer(), Claim::running);
    EXPECT_EQ(activations, 0);

    // Answering again (a relaunch that failed), it is handed over to as before.
    const auto again = run();
    again->setAnswering(false);
    again->setAnswering(true);
    LaterStart next(runtime.path(), 15s);
    EXPECT_EQ(next.answer(), Claim::handedOver);
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, EachDisplayOfTheUserRunsItsOwn)
{
    // Two sessions of one user, a desktop and a remote one, share the runtime folder.
    const auto desktop = run(u":0"_s);
    const auto remote = run(u":1"_s);
    int remoteActivations = 0;
    remote->onActivate = [&] { ++remoteActivations; };

    // Another screen of the same display, or the same display named another way, is that display.
    for (const QString& display : {u":1"_s, u":1.0"_s, u"unix:1"_s}) {
        SCOPED_TRACE(display.toStdString());
        LaterStart later(runtime.path(), 15s, display);
        EXPECT_EQ(later.answer(), Claim::handedOver);
    }
    EXPECT_EQ(remoteActivations, 3);
    EXPECT_EQ(activations, 0);
    LaterStart onTheDesktop(runtime.path(), 15s, u":0.0"_s);
    EXPECT_EQ(onTheDesktop.answer(), Claim::handedOver);
    EXPECT_EQ(activations, 1);

    // A forwarded display is another one again.
    const auto forwarded = run(u"localhost:10.0"_s);
    EXPECT_EQ(remoteActivations, 3);
}

TEST(SingleInstanceDisplayKey, NamesTheDisplayNotTheScreenInPlainCharacters)
{
    const struct {
        QString display;
        QString key;
    } cases[] = {
        {u""_s, u""_s},
        {u":0"_s, u"0"_s},
        {u":0.1"_s, u"0"_s},
        {u"unix:0"_s, u"0"_s},
        {u"unix/unix:0"_s, u"0"_s},
        {u":12"_s, u"12"_s},
        {u"localhost:10.0"_s, u"localhost-10"_s},
        {u"remote.example:2"_s, u"remote.example-2"_s},
        {u"[::1]:3"_s, u"_5b_3a_3a1_5d-3"_s},
        {u"../../x:0"_s, u".._2f.._2fx-0"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::displayKey(c.display), c.key) << c.display.toStdString();
}

// Connections the instance cannot accept, for want of descriptors, wait: the socket keeps listening, its
// file stays, and once descriptors are free again the waiting start is answered. In a child process of its
// own, whose descriptor limit it lowers.
class SingleInstanceShortOfDescriptors : public SingleInstanceTest {
protected:
    // Runs in the child; ends it with 0 when all held, else with 1 and a line saying what did not.
    [[noreturn]] void runShortOfDescriptors()
    {
        const auto fail = [](const char* what) {
            std::fprintf(stderr, "%s\n", what);
            std::_Exit(1);
        };
        const QByteArray socketFile
            = QFile::encodeName(QDir(runtime.path()).filePath(u"corvalume-display-0.socket"_s));
        // A few descriptors above those open now; the rest are taken until the start is waiting.
        int highest = 0;
        for (int fd = 0; fd < 4096; ++fd) {
            if (::fcntl(fd, F_GETFD) != -1)
                highest = fd;
        }
        const rlimit limit{rlim_t(highest + 24), rlim_t(highest + 24)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            fail("cannot lower the descriptor limit");
        const auto running = run();
        if (::access(socketFile.constData(), F_OK) != 0)
            fail("no socket");
        std::vector<int> taken;
        for (int fd; (fd = ::dup(0)) >= 0;)
            taken.push_back(fd);
        if (errno != EMFILE || taken.size() < 2)
            fail("could not take the descriptors");
        // One for a start's end of the connection, which waits in the backlog: the instance has none left
        // to accept it with.
        ::close(taken.back());
        taken.pop_back();
        const int start = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketFile.constData(), size_t(socketFile.size()));
        if (start < 0 || ::connect(start, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::write(start, "activate\n", 9) != 9)
            fail("the start could not connect");
        QTest::qWait(1500);
        if (::access(socketFile.constData(), F_OK) != 0)
            fail("the socket file went with the failed accept");
        if (activations != 0)
            fail("answered without a descriptor");
        for (const int fd : taken)
            ::close(fd);
        if (!QTest::qWaitFor([&] { return activations == 1; }, 20000))
            fail("the waiting start was not heard once descriptors were free");
        char answer[4] = {};
        pollfd readable{start, POLLIN, 0};
        if (::poll(&readable, 1, 10000) != 1 || ::read(start, answer, 3) != 3 || std::strcmp(answer, "ok\n") != 0)
            fail("the waiting start was not answered");
        ::close(start);
        // And the next start too.
        LaterStart next(runtime.path(), 15s);
        if (next.answer() != Claim::handedOver || activations != 2)
            fail("a later start was not answered");
        if (::access(socketFile.constData(), F_OK) != 0)
            fail("no socket after all");
        // Only the instance's end removes its socket file.
        running->setAnswering(false);
        if (::access(socketFile.constData(), F_OK) == 0)
            fail("the socket file outlived the instance's end");
        QDir(runtime.path()).removeRecursively();
        std::_Exit(0);
    }
};

TEST_F(SingleInstanceShortOfDescriptors, ItsSocketKeepsListening)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    // The sanitizers check each call on an object of a class with virtual functions by opening a pipe,
    // which a process out of descriptors cannot: every check would fail and end the child.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
#endif
    // The child runs this test anew in a fresh process (its own runtime folder among it), not a fork of
    // this one with its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runShortOfDescriptors(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SingleInstanceTest, AnotherUsersRequestIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a process of another user";
    const auto running = run();
    // Open to anyone on purpose, as a careless runtime folder would be: the peer check alone stands.
    const QByteArray socket = QFile::encodeName(QDir(runtime.path()).filePath(u"corvalume-display-0.socket"_s));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(socket.constData(), 0777), 0);

    // Only calls that are safe after fork() in a process with threads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::memcpy(address.sun_path, socket.constData(), size_t(socket.size()));
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        if (::write(fd, "activate\n", 9) != 9)
            ::_exit(5);
        pollfd readable{fd, POLLIN, 0};
        ::poll(&readable, 1, 10000);
        char answer[8];
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered; 3: could not become another user; 4, 5: not connected";
    EXPECT_EQ(activations, 0);
}

}  // namespace
