// What a program started detached gets from this process: its output where ours goes while that is a
// terminal or a file, /dev/null instead of a pipe or a socket, and no other descriptor.
#include "Support/DetachedStart.h"

#include "Harness/ProcessHandle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {
namespace {

// Where each descriptor of process `pid` leads, by number, once the process sleeps: while a program
// starts, the loader and the C library open files of their own for a moment.
std::map<int, QString> descriptorsOnceAsleep(qint64 pid)
{
    (void)QTest::qWaitFor([&] {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "S";
    }, 10000);
    std::map<int, QString> links;
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        links[fd.toInt()] = QFile::symLinkTarget(fds.filePath(fd));
    return links;
}

QString linkOf(int fd)
{
    return QFile::symLinkTarget(u"/proc/self/fd/%1"_s.arg(fd));
}

// This process's standard output and error output lead to `fd` for the life of the object.
class StandardOutputTo {
public:
    explicit StandardOutputTo(int fd)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = ::dup(STDOUT_FILENO);
        m_err = ::dup(STDERR_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
    }
    ~StandardOutputTo()
    {
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_err, STDERR_FILENO);
        ::close(m_out);
        ::close(m_err);
    }
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int m_out = -1;
    int m_err = -1;
};

TEST(DetachedStart, PassesOnATerminalOrAFileButNoPipeSocketOrOtherDescriptor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    int socketEnds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds), 0);
    const QByteArray logPath = QFile::encodeName(dir.filePath(u"log"_s));
    const int file = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminalSide, 0);
    // Open without close-on-exec, as a careless library or whoever started us may leave one.
    const int stray = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(stray, 0);

    const QString devNull = u"/dev/null"_s;
    struct Case {
        const char* name;
        int output;
        QString expected;  // where the program's output leads
    };
    const Case cases[] = {
        {"a pipe", pipeEnds[1], devNull},
        {"a socket", socketEnds[0], devNull},
        {"a file", file, linkOf(file)},
        {"a terminal", terminalSide, linkOf(terminalSide)},
        {"/dev/null", ::open("/dev/null", O_WRONLY | O_CLOEXEC), devNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<qint64> started = unexpected(QString());
        {
            StandardOutputTo redirected(c.output);
            started = startDetached(u"sleep"_s, {u"60"_s});
        }
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        // Taken at once: the program sleeps a minute, so the id still names it.
        const ProcessHandle sleeper(*started);
        ASSERT_TRUE(sleeper.isValid()) << *started;
        const std::map<int, QString> held = descriptorsOnceAsleep(*started);
        sleeper.signal(SIGKILL);
        EXPECT_EQ(held, (std::map<int, QString>{{0, devNull}, {1, c.expected}, {2, c.expected}}));
    }
    for (const int fd : {pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1], file, terminal, terminalSide, stray})
        ::close(fd);
}

TEST(DetachedStart, SaysWhyAProgramDidNotStart)
{
    for (const QString& program : {u"/nonexistent/program"_s, u"/"_s}) {
        SCOPED_TRACE(program.toStdString());
        const Result<qint64> started = startDetached(program, {});
        ASSERT_FALSE(started.has_value());
        EXPECT_FALSE(started.error().isEmpty());
    }
}

}  // namespace
}  // namespace corvalume
