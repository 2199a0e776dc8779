// What the window grabber's redirection of every top-level window off-screen costs the rest of the
// desktop, with and without it, in the same run:
//   - the X server's resident memory (VmRSS of its process), beside the bytes the off-screen copies of
//     the mapped top-level windows need (width x height x 4 each);
//   - the frame time of a GTK 3 window that repaints all of itself every frame (bench/gtk_frames.py),
//     rounds with and without the redirection alternating so that load swings cancel.
// gtk3-widget-factory runs beside it as a second, ordinary application window.
// Needs a desktop:  scripts/desktop-session build/bench/bench_composite_redirection
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowGrabber.h"
#include "Platform/Linux/XcbWindowList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Each round runs once plain and once redirected, so each median below is taken over six frame
// times, and each run asks the probe for 120 frames.
constexpr int rounds = 6;
constexpr int framesPerRound = 120;

// Keeps Qt's event loop turning for at least `milliseconds`, in 20 ms slices of event processing
// with 10 ms sleeps between, so process and X events are handled while waiting.
void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The process that listens on this display's socket: the X server.
std::optional<qint64> xServerPid()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    // A DISPLAY of ":1" or "host:1.0" yields the number 1, so the socket path becomes
    // /tmp/.X11-unix/X1.
    const QRegularExpressionMatch number = QRegularExpression(u":(\\d+)"_s).match(display);
    if (!number.hasMatch())
        return std::nullopt;
    const QString path = u"/tmp/.X11-unix/X"_s + number.captured(1);
    QFile sockets(u"/proc/net/unix"_s);
    if (!sockets.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString inode;
    // The listening socket is matched by its path, either as a file or in the abstract namespace,
    // which /proc/net/unix shows with a leading @.
    for (const QByteArray& line : sockets.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        // Num RefCount Protocol Flags Type St Inode Path; flags 00010000: listening.
        if (fields.size() >= 8 && fields[3] == u"00010000"_s && (fields[7] == path || fields[7] == u'@' + path)) {
            inode = fields[6];
            break;
        }
    }
    if (inode.isEmpty())
        return std::nullopt;
    // Each open socket shows in /proc/<pid>/fd as a link reading socket:[inode], so the process
    // holding the listening inode is the server; unreadable fd directories list nothing and are
    // passed over.
    const QString target = u"socket:["_s + inode + u']';
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QDir fds(u"/proc/%1/fd"_s.arg(pid));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char link[64] = {};
            const QByteArray file = QFile::encodeName(fds.filePath(fd));
            // readlink does not terminate the string, so the returned length bounds the
            // comparison, and one byte of the buffer is kept spare.
            const ssize_t length = ::readlink(file.constData(), link, sizeof link - 1);
            if (length > 0 && QLatin1StringView(link, length) == target)
                return pid;
        }
    }
    return std::nullopt;
}

// VmRSS of a process, in KiB.
long residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line reads like "VmRSS:   123456 kB" and the first word after the colon is taken; -1 when
    // the file cannot be read or has no such line, as for a process that has exited.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// Bytes an off-screen copy of every mapped top-level window takes at 32 bits a pixel.
qint64 topLevelPixelBytes()
{
    // Only direct children of the root are counted, and only viewable input-output ones, since
    // input-only windows hold no pixels.
    XcbConnection x;
    xcb_connection_t* c = x.get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
    if (!tree)
        return 0;
    qint64 bytes = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
        // The border counts on both sides: a 1366 x 741 window with a 1-pixel border counts 1368 x
        // 743 x 4 = 4,065,696 bytes.
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            bytes += qint64(geometry->width + 2 * geometry->border_width)
                * (geometry->height + 2 * geometry->border_width) * 4;
    }
    return bytes;
}

// Drives bench/gtk_frames.py over its standard input and output: a line starting with ready once
// it is up, a go for each round answered by a line whose first word is frames, and a quit at the
// end.
struct Probe {
    QProcess process;

    bool start()
    {
        process.setProgram(u"/usr/bin/python3"_s);  // Debian's, where python3-gi installs
        process.setArguments({QStringLiteral(CORVALUME_SOURCE_DIR "/bench/gtk_frames.py"),
                              QString::number(framesPerRound)});
        // Forwarding standard error leaves standard output to the protocol lines alone.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        // Up to 10 s to start and 15 s more for the ready line.
        return process.waitForStarted(10000) && line(15000).startsWith("ready");
    }
    // Returns one line without its line break, or an empty array once `timeout` milliseconds in
    // total have passed, each wait being given only the time that remains.
    QByteArray line(int timeout)
    {
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine()) {
            if (timer.elapsed() > timeout || !process.waitForReadyRead(int(timeout - timer.elapsed())))
                return {};
        }
        return process.readLine().trimmed();
    }
    // The median frame time of one round, in milliseconds.
    std::optional<double> round()
    {
        process.write("go\n");
        process.waitForBytesWritten(1000);
        // Any reply other than at least four words beginning with frames, including the empty one
        // after a timeout, makes the round fail.
        const QList<QByteArray> fields = line(60000).split(' ');
        if (fields.size() < 4 || fields[0] != "frames")
            return std::nullopt;
        return fields[3].toDouble();
    }
    // Asks the probe to quit and kills it if it has not ended within 3 s.
    ~Probe()
    {
        process.write("quit\n");
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// Takes the values by copy so the caller's order is left alone; with an even count it takes the
// upper middle value, so six rounds give the fourth smallest, and it gives 0 when empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Without DISPLAY there is neither a connection nor a socket to find, so it stops before Qt
    // starts.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_composite_redirection needs a desktop: scripts/desktop-session %s\n", argv[0]);
        return 1;
    }
    QCoreApplication app(argc, argv);
    const std::optional<qint64> server = xServerPid();
    if (!server) {
        std::fprintf(stderr, "cannot find the X server's process\n");
        return 1;
    }

    QProcess factory;
    // The factory's output goes to the null device so it cannot mix with the printed report.
    factory.setStandardOutputFile(QProcess::nullDevice());
    factory.setStandardErrorFile(QProcess::nullDevice());
    factory.start(u"gtk3-widget-factory"_s, {});
    Probe probe;
    if (!factory.waitForStarted(10000) || !probe.start()) {
        std::fprintf(stderr, "gtk3-widget-factory (gtk-3-examples) or the GTK probe (python3-gi, gir1.2-gtk-3.0) "
                             "did not start\n");
        factory.kill();
        factory.waitForFinished(3000);
        return 1;
    }
    XcbWindowList list;
    QElapsedTimer waited;
    waited.start();
    // Waits up to 15 s for the factory to have a window, then 1.5 s more for both windows to
    // settle before the first readings.
    while (list.windows(static_cast<qint32>(factory.processId())).empty() && waited.elapsed() < 15000)
        settle(50);
    settle(1500);

    // Read once before any grabber exists, as the baseline for the memory rows.
    const long before = residentKiB(*server);
    const qint64 copies = topLevelPixelBytes();
    long redirected = 0;
    std::vector<double> plain, withRedirection;
    for (int i = 0; i < rounds; ++i) {
        // Alternating which comes first: ABBA over each pair of rounds.
        for (const bool redirect : {i % 2 == 0, i % 2 != 0}) {
            // The grabber lives only for the redirected half of the round and is destroyed at the
            // end of the loop body, before the next plain run.
            std::unique_ptr<XcbWindowGrabber> grabber;
            if (redirect) {
                grabber = std::make_unique<XcbWindowGrabber>();
                if (!grabber->usesComposite()) {
                    std::fprintf(stderr, "the X server has no Composite extension\n");
                    return 1;
                }
                // Lets the redirection take effect before the frames are timed.
                settle(300);
            }
            const std::optional<double> frame = probe.round();
            if (!frame) {
                std::fprintf(stderr, "the GTK probe did not report its frames\n");
                return 1;
            }
            (redirect ? withRedirection : plain).push_back(*frame);
            // Memory is read while the grabber still lives, and the highest reading over all
            // rounds is kept.
            if (redirect)
                redirected = std::max(redirected, residentKiB(*server));
        }
    }
    settle(300);
    // Read after the last grabber is gone, to show whether the server's memory comes back down.
    const long after = residentKiB(*server);

    std::printf("X server (pid %lld) resident memory:\n", static_cast<long long>(*server));
    std::printf("  %-52s %8ld KiB\n", "without redirection", before);
    std::printf("  %-52s %8ld KiB  (+%ld KiB)\n", "with every top-level redirected (highest)", redirected,
                redirected - before);
    std::printf("  %-52s %8ld KiB\n", "after the grabber is gone", after);
    std::printf("  %-52s %8lld KiB\n", "off-screen copies of the mapped top-levels need",
                static_cast<long long>(copies / 1024));
    std::printf("GTK frame time (full repaint of 1366x741, median of %d rounds of %d frames):\n", rounds,
                framesPerRound);
    std::printf("  %-52s %8.2f ms\n", "without redirection", median(plain));
    std::printf("  %-52s %8.2f ms\n", "with redirection", median(withRedirection));
    // Guards the ratio against a zero plain median, which median gives when no rounds were
    // recorded.
    std::printf("  %-52s %8.2fx\n", "with / without", median(plain) > 0 ? median(withRedirection) / median(plain) : 0);

    // Asks the factory to end, and kills it if it has not ended within 3 s.
    factory.terminate();
    if (!factory.waitForFinished(3000)) {
        factory.kill();
        factory.waitForFinished(3000);
    }
    return 0;
}
