// One running instance per session: a later start hands over to it, waits for it while it is ending, and
// nobody but its own user reaches it. (The real program's starts are in the desktop tests.)
#include "App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <poll.h>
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
    LaterStart(const QString& folder, std::chrono::milliseconds patience)
        : m_thread(QThread::create([this, folder, patience] { m_claim = SingleInstance(folder).claim(patience); }))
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
    std::unique_ptr<SingleInstance> run()
    {
        auto instance = std::make_unique<SingleInstance>(runtime.path());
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
    EXPECT_EQ(SingleInstance(runtime.path()).claim(0ms), Claim::noAnswer);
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

TEST_F(SingleInstanceTest, AnotherUsersRequestIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a process of another user";
    const auto running = run();
    // Open to anyone on purpose, as a careless runtime folder would be: the peer check alone stands.
    const QByteArray socket = QFile::encodeName(QDir(runtime.path()).filePath(u"corvalume.socket"_s));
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
