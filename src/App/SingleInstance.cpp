#include "App/SingleInstance.h"

#include "Support/Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace corvalume {

namespace {

// What a later start says, and what the running instance answers.
const QByteArray activateRequest = QByteArrayLiteral("activate\n");
const QByteArray acceptedAnswer = QByteArrayLiteral("ok\n");
// A peer that has not sent its request by then is dropped.
constexpr auto requestTimeout = 2s;
// How often a start that is not answered looks at the lock again.
constexpr auto lockRetry = 100ms;
// While a connection cannot be accepted for want of descriptors or memory, it waits in the socket's
// backlog and is tried again after this long; the socket keeps listening meanwhile.
constexpr auto acceptRetry = 250ms;
constexpr int backlog = 16;

// The process at the other end of a local connection runs as this process's user.
bool fromThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == ::geteuid();
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

}  // namespace

SingleInstance::SingleInstance(QString folder, const QString& display, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_displayKey(displayKey(display))
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

QString SingleInstance::standardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::standardDisplay()
{
    return qEnvironmentVariable("DISPLAY");
}

QString SingleInstance::displayKey(const QString& display)
{
    // [protocol/][host]:number[.screen]
    QString name = display.trimmed();
    const qsizetype colon = name.lastIndexOf(u':');
    QString host = colon < 0 ? QString() : name.left(colon);
    QString number = name.mid(colon + 1);
    if (const qsizetype dot = number.indexOf(u'.'); dot >= 0)
        number.truncate(dot);
    if (host.endsWith(u':'))  // DECnet's "host::number"
        host.chop(1);
    if (const qsizetype slash = host.indexOf(u'/'); slash >= 0 && host.left(slash) == u"unix"_s)
        host = host.mid(slash + 1);
    if (host == u"unix"_s)
        host.clear();
    const QString key = host.isEmpty() ? number : host + u'-' + number;
    // Anything but the plain characters becomes _XX, so that no name can climb out of the folder.
    QString safe;
    for (const QChar c : key) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            safe += c;
        else
            safe += u'_' + QString::fromLatin1(QString(c).toUtf8().toHex());
    }
    return safe;
}

QString SingleInstance::filePath(const QString& suffix) const
{
    const QString name = m_displayKey.isEmpty() ? u"corvalume"_s : u"corvalume-display-"_s + m_displayKey;
    return QDir(m_folder).filePath(name + suffix);
}

QString SingleInstance::socketPath() const
{
    return filePath(u".socket"_s);
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (m_folder.isEmpty())
        return Lock::unusable;
    if (m_lockFile < 0) {
        // Never passed on to a program this one starts, which would keep the lock after this one ended.
        const QByteArray path = QFile::encodeName(filePath(u".lock"_s));
        m_lockFile = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFile < 0) {
            qCWarning(lcApp) << "cannot open the instance lock in" << m_folder << std::strerror(errno);
            return Lock::unusable;
        }
    }
    if (::flock(m_lockFile, LOCK_EX | LOCK_NB) == 0) {
        m_locked = true;
        return Lock::taken;
    }
    return errno == EWOULDBLOCK ? Lock::held : Lock::unusable;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        switch (takeLock()) {
        case Lock::taken:
            listen();
            return Claim::running;
        case Lock::unusable:
            qCWarning(lcApp) << "running without the guard against a second instance";
            return Claim::running;
        case Lock::held:
            break;
        }
        if (askRunningInstance(std::chrono::milliseconds(remainingMs(deadline))))
            return Claim::handedOver;
        if (deadline.hasExpired())
            return Claim::noAnswer;
        // Nobody answers: the holder is ending, and the lock frees the moment it has.
        QThread::msleep(ulong(std::min<qint64>(lockRetry.count(), remainingMs(deadline))));
    }
}

bool SingleInstance::askRunningInstance(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    socket.write(activateRequest);
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return false;
    // The running instance answers from its event loop, which may still be busy starting.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    return socket.readLine(acceptedAnswer.size() + 1) == acceptedAnswer;
}

void SingleInstance::setAnswering(bool answering)
{
    if (!answering) {
        stopListening();
        return;
    }
    if (m_locked)
        listen();
}

void SingleInstance::listen()
{
    if (m_listener >= 0)
        return;
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        qCWarning(lcApp) << "later starts cannot reach this instance: its socket's path is too long:" << socketPath();
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        qCWarning(lcApp) << "later starts cannot reach this instance:" << std::strerror(errno);
        return;
    }
    // A socket left behind by an instance that did not end cleanly: the lock makes the name ours.
    ::unlink(path.constData());
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path.constData(), 0600) != 0 || ::listen(listener, backlog) != 0) {
        qCWarning(lcApp) << "later starts cannot reach this instance:" << std::strerror(errno);
        ::close(listener);
        return;
    }
    m_listener = listener;
    m_listenerNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

void SingleInstance::stopListening()
{
    if (m_acceptRetry)
        m_acceptRetry->stop();
    m_acceptFailing = false;
    if (m_listener < 0)
        return;
    m_listenerNotifier.reset();
    ::close(m_listener);
    m_listener = -1;
    ::unlink(QFile::encodeName(socketPath()).constData());
}

void SingleInstance::acceptConnections()
{
    while (m_listener >= 0) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            if (m_acceptFailing) {
                m_acceptFailing = false;
                qCInfo(lcApp) << "later starts are heard again";
            }
            serve(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;  // this one connection is gone; the next may be fine
        // Out of descriptors or memory: the connection stays in the backlog and the socket keeps listening.
        // Looking again at once would only spin, so the listener rests until the retry.
        if (!m_acceptFailing) {
            m_acceptFailing = true;
            qCWarning(lcApp) << "cannot take a later start's connection for now:" << std::strerror(error);
        }
        m_listenerNotifier->setEnabled(false);
        if (!m_acceptRetry) {
            m_acceptRetry = std::make_unique<QTimer>();
            m_acceptRetry->setSingleShot(true);
            connect(m_acceptRetry.get(), &QTimer::timeout, this, [this] {
                if (m_listenerNotifier)
                    m_listenerNotifier->setEnabled(true);
                acceptConnections();
            });
        }
        m_acceptRetry->start(acceptRetry);
        return;
    }
}

void SingleInstance::serve(int descriptor)
{
    if (!fromThisUser(descriptor)) {
        qCWarning(lcApp) << "refused a connection from another user";
        ::close(descriptor);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    QTimer::singleShot(requestTimeout, socket, [socket] { socket->abort(); });
    readRequest(socket);
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= activateRequest.size())
            socket->abort();
        return;
    }
    if (socket->readLine(activateRequest.size() + 1) != activateRequest) {
        socket->abort();
        return;
    }
    socket->write(acceptedAnswer);
    socket->flush();
    socket->disconnectFromServer();
    qCDebug(lcApp) << "a later start handed over";
    if (onActivate)
        onActivate();
}

}  // namespace corvalume
