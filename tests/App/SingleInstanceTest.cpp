// One running instance per X server of the user: a later start on the same server hands over to it, waits
// for it while it is ending, and nobody but its own user reaches it or answers for it; another server
// sharing the runtime folder runs its own. A runtime folder unfit for the socket, or a display that keeps no
// claim, is said. The socket keeps listening through a shortage of descriptors. (The X server's claim, and
// the real program's starts under every name of its display, are in the desktop tests.)
#include "App/SingleInstance.h"
#include "Fakes/FakeInstanceSelection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Claim = SingleInstance::Claim;
using Display = std::shared_ptr<FakeDisplayClaim>;

std::unique_ptr<SingleInstance> instanceOn(const QString& folder, const Display& display)
{
    return std::make_unique<SingleInstance>(folder, std::make_unique<FakeInstanceSelection>(display));
}

// The socket of the instance that holds `display`'s claim.
QByteArray socketOf(const QString& folder, const Display& display)
{
    return QFile::encodeName(QDir(folder).filePath(u"corvalume-"_s + QString::fromLatin1(display->holder().value_or(""))
                                                   + u".socket"_s));
}

QStringList socketsIn(const QString& folder)
{
    return QDir(folder).entryList({u"corvalume-*.socket"_s}, QDir::System);
}

// A later start, claiming on a thread of its own: it blocks until it is answered, while the running
// instance answers from this thread's event loop.
class LaterStart {
public:
    LaterStart(const QString& folder, const Display& display, std::chrono::milliseconds patience)
        : m_thread(QThread::create([this, folder, display, patience] {
            SingleInstance start(folder, std::make_unique<FakeInstanceSelection>(display));
            m_claim = start.claim(patience);
            m_problem = start.problem();
        }))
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
    const QString& problem() const { return m_problem; }

private:
    std::optional<Claim> m_claim;
    QString m_problem;
    std::unique_ptr<QThread> m_thread;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // The running instance on `on` (the test's display by default), counting the starts that hand over to it.
    std::unique_ptr<SingleInstance> run(const Display& on = {})
    {
        auto instance = instanceOn(runtime.path(), on ? on : display);
        EXPECT_EQ(instance->claim(0ms), Claim::running);
        EXPECT_EQ(instance->problem(), QString());
        instance->onActivate = [this] { ++activations; };
        return instance;
    }

    QTemporaryDir runtime;
    Display display = std::make_shared<FakeDisplayClaim>();
    int activations = 0;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverToTheRunningOne)
{
    const auto running = run();
    LaterStart later(runtime.path(), display, 15s);
    EXPECT_EQ(later.answer(), Claim::handedOver);
    EXPECT_EQ(later.problem(), QString());
    EXPECT_EQ(activations, 1);

    // Without an event loop to answer, a start with no patience has no answer.
    EXPECT_EQ(instanceOn(runtime.path(), display)->claim(0ms), Claim::noAnswer);
    // Only the running instance's socket is left in the folder: the later starts took theirs away.
    const QString socket = QFileInfo(QFile::decodeName(socketOf(runtime.path(), display))).fileName();
    EXPECT_EQ(socketsIn(runtime.path()), QStringList{socket});
}

TEST_F(SingleInstanceTest, WhileTheRunningOneIsEndingALaterStartWaitsAndTakesOver)
{
    auto ending = run();
    ending->setAnswering(false);  // quitting, or relaunching itself
    LaterStart later(runtime.path(), display, 15s);
    QCoreApplication::processEvents();
    ending.reset();
    EXPECT_EQ(later.answer(), Claim::running);
    EXPECT_EQ(activations, 0);

    // Answering again (a relaunch that failed), it is handed over to as before.
    const auto again = run();
    again->setAnswering(false);
    again->setAnswering(true);
    LaterStart next(runtime.path(), display, 15s);
    EXPECT_EQ(next.answer(), Claim::handedOver);
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, EachXServerOfTheUserRunsItsOwn)
{
    // Two sessions of one user, a desktop and a remote one, share the runtime folder.
    const auto desktop = run();
    const Display remoteServer = std::make_shared<FakeDisplayClaim>();
    const auto remote = run(remoteServer);
    int remoteActivations = 0;
    remote->onActivate = [&] { ++remoteActivations; };

    for (int start = 0; start < 2; ++start) {
        LaterStart later(runtime.path(), remoteServer, 15s);
        EXPECT_EQ(later.answer(), Claim::handedOver);
    }
    EXPECT_EQ(remoteActivations, 2);
    EXPECT_EQ(activations, 0);
    LaterStart onTheDesktop(runtime.path(), display, 15s);
    EXPECT_EQ(onTheDesktop.answer(), Claim::handedOver);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(remoteActivations, 2);
}

TEST_F(SingleInstanceTest, AClaimHeldByAProgramThatIsNotOursIsWaitedForAndNeverAsked)
{
    // Whatever another client published, no path is made of it.
    for (const QByteArray& published : {QByteArray("../../../tmp/x"), QByteArray(), QByteArray(32, 'F')}) {
        SCOPED_TRACE(published.toStdString());
        const Display seized = std::make_shared<FakeDisplayClaim>();
        seized->seize(published);
        const auto start = instanceOn(runtime.path(), seized);
        EXPECT_EQ(start->claim(300ms), Claim::noAnswer);
    }
    EXPECT_EQ(socketsIn(runtime.path()), QStringList());
}

// A folder the socket cannot live in: it and the reason are said in one line. The running instance still
// holds the display's claim, so a later start does not become a second application: it says why it cannot
// hand over, at once. A display that keeps no claim leaves the instance unguarded, which is said too.
TEST_F(SingleInstanceTest, WhatStandsInTheWayIsSaidInOneLine)
{
    const QString file = QDir(runtime.path()).filePath(u"file"_s);
    QFile(file).open(QIODevice::WriteOnly);
    const QString open = QDir(runtime.path()).filePath(u"open"_s);
    QDir().mkdir(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString missing = QDir(runtime.path()).filePath(u"missing"_s);
    struct Case {
        QString folder;
        QString why;
    };
    std::vector<Case> cases = {
        {QString(), u"no runtime folder is set (XDG_RUNTIME_DIR)"_s},
        {missing, u"the runtime folder "_s + missing + u": No such file or directory"_s},
        {file, u"the runtime folder "_s + file + u" is not a folder"_s},
        {open, u"the runtime folder "_s + open + u" is open to other users (mode 0755)"_s},
    };
    if (::geteuid() == 0) {
        const QString others = QDir(runtime.path()).filePath(u"others"_s);
        QDir().mkdir(others);
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        cases.push_back({others, u"the runtime folder "_s + others + u" belongs to another user"_s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const Display server = std::make_shared<FakeDisplayClaim>();
        const auto running = instanceOn(c.folder, server);
        EXPECT_EQ(running->claim(0ms), Claim::running);
        EXPECT_EQ(running->problem(),
                  u"Corvalume runs, but a second start on this display cannot hand over to it: "_s + c.why + u'.');
        const auto later = instanceOn(c.folder, server);
        EXPECT_EQ(later->claim(15s), Claim::unreachable);
        EXPECT_EQ(later->problem(),
                  u"Corvalume already runs on this display, but this start cannot reach it: "_s + c.why + u'.');
        // A later start whose own folder is fine finds no socket, and ends once its patience does.
        EXPECT_EQ(instanceOn(runtime.path(), server)->claim(200ms), Claim::noAnswer);
    }

    display->failWith(u"The X server did not answer."_s);
    const auto unguarded = instanceOn(runtime.path(), display);
    EXPECT_EQ(unguarded->claim(0ms), Claim::running);
    EXPECT_EQ(unguarded->problem(),
              u"Corvalume runs without its guard against a second start on this display: The X server did not "
              u"answer."_s);
    EXPECT_EQ(socketsIn(runtime.path()), QStringList()) << "a socket nobody can find";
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
        const QByteArray socketFile = socketOf(runtime.path(), display);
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
        LaterStart next(runtime.path(), display, 15s);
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
    const QByteArray socket = socketOf(runtime.path(), display);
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
        // The instance may have read our credentials and closed the connection before we write: the request
        // is then refused before it is made, as it should be.
        if (::send(fd, "activate\n", 9, MSG_NOSIGNAL) != 9)
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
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

// The other way round: a socket of another user's under the running instance's name (a folder others could
// write in, or a name taken while the claim changed hands) is not asked, so it cannot answer for the
// instance and swallow the start.
TEST_F(SingleInstanceTest, AnotherUsersSocketIsNotAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a process of another user";
    const QByteArray token(32, 'a');
    display->seize(token);
    const QByteArray socket = socketOf(runtime.path(), display);
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);

    // Bound in the folder, listening as another user: the listener's credentials are taken at listen().
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::memcpy(address.sun_path, socket.constData(), size_t(socket.size()));
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
            ::_exit(3);
        if (::listen(fd, 4) != 0 || ::write(ready[1], "r", 1) != 1)
            ::_exit(4);
        // Answers whoever asks, until the test is done; ends with 1 when it was asked.
        ::close(done[1]);
        for (;;) {
            pollfd readable[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
            if (::poll(readable, 2, 20000) <= 0 || readable[1].revents != 0)
                ::_exit(0);
            const int peer = ::accept(fd, nullptr, nullptr);
            pollfd request{peer, POLLIN, 0};
            char line[16] = {};
            if (peer >= 0 && ::poll(&request, 1, 2000) == 1 && ::read(peer, line, sizeof line) > 0) {
                (void)!::write(peer, "ok\n", 3);
                ::_exit(1);
            }
            ::close(peer);
        }
    }
    ::close(ready[1]);
    ::close(done[0]);
    char readyByte = 0;
    const bool listening = ::read(ready[0], &readyByte, 1) == 1;
    ::close(ready[0]);
    if (listening) {
        EXPECT_EQ(instanceOn(runtime.path(), display)->claim(500ms), Claim::noAnswer);
    }
    ::close(done[1]);
    int status = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other user's socket was asked; 3: could not become another user; "
                                         "4: could not listen";
}

}  // namespace
