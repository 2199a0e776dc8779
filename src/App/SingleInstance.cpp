#include "App/SingleInstance.h"

#include "Support/Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <variant>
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
// How often a start that is not answered looks at the claim again.
constexpr auto claimRetry = 100ms;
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

SingleInstance::SingleInstance(QString folder, std::unique_ptr<InstanceSelection> selection, QObject* parent)
    : QObject(parent),
      m_folder(std::move(folder)),
      m_selection(std::move(selection)),
      m_token(QUuid::createUuid().toByteArray(QUuid::Id128))
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
}

QString SingleInstance::standardFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : folder;
}

QString SingleInstance::folderProblem() const
{
    if (m_folder.isEmpty())
        return u"no runtime folder is set (XDG_RUNTIME_DIR)"_s;
    const QString named = u"the runtime folder "_s + m_folder;
    struct stat status{};
    if (::stat(QFile::encodeName(m_folder).constData(), &status) != 0)
        return named + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return named + u" is not a folder"_s;
    if (status.st_uid != ::geteuid())
        return named + u" belongs to another user"_s;
    if ((status.st_mode & 077) != 0)
        return named + u" is open to other users (mode %1)"_s.arg(uint(status.st_mode & 07777), 4, 8, QChar(u'0'));
    return {};
}

QString SingleInstance::socketPath(const QByteArray& token) const
{
    return QDir(m_folder).filePath(u"corvalume-"_s + QString::fromLatin1(token) + u".socket"_s);
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    m_problem.clear();
    const QString folderTrouble = folderProblem();
    // Listening before the token is published: whoever finds it can reach this process at once.
    const QString listenTrouble = folderTrouble.isEmpty() ? listen() : folderTrouble;
    for (;;) {
        const InstanceSelection::Outcome outcome = m_selection->claim(m_token);
        if (std::holds_alternative<InstanceSelection::Taken>(outcome)) {
            m_holdsClaim = true;
            if (!listenTrouble.isEmpty())
                m_problem = u"Corvalume runs, but a second start on this display cannot hand over to it: "_s
                    + listenTrouble + u'.';
            return Claim::running;
        }
        if (const auto* failed = std::get_if<InstanceSelection::Failed>(&outcome)) {
            // Nobody can find this instance's socket: a later start runs beside it.
            stopListening();
            m_problem = u"Corvalume runs without its guard against a second start on this display: "_s
                + failed->reason;
            return Claim::running;
        }
        const QByteArray& holder = std::get<InstanceSelection::Held>(outcome).token;
        if (!folderTrouble.isEmpty()) {
            stopListening();
            m_problem = u"Corvalume already runs on this display, but this start cannot reach it: "_s
                + folderTrouble + u'.';
            return Claim::unreachable;
        }
        if (InstanceSelection::isToken(holder)
            && askRunningInstance(holder, std::chrono::milliseconds(remainingMs(deadline)))) {
            stopListening();
            return Claim::handedOver;
        }
        if (deadline.hasExpired()) {
            stopListening();
            return Claim::noAnswer;
        }
        // Nobody answers: the holder is ending, and the display drops its claim the moment it has.
        QThread::msleep(ulong(std::min<qint64>(claimRetry.count(), remainingMs(deadline))));
    }
}

bool SingleInstance::askRunningInstance(const QByteArray& token, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    QLocalSocket socket;
    socket.connectToServer(socketPath(token));
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    // Only a process of this user is asked: another user's could answer for it and swallow the start.
    if (!fromThisUser(socket.socketDescriptor())) {
        qCWarning(lcApp) << "the running instance's socket is another user's";
        return false;
    }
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
    if (m_holdsClaim && folderProblem().isEmpty())
        listen();
}

QString SingleInstance::listen()
{
    if (m_listener >= 0)
        return {};
    const QString file = socketPath(m_token);
    const QByteArray path = QFile::encodeName(file);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return u"the path of its socket is too long: "_s + file;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return u"it cannot open a socket: "_s + QString::fromLocal8Bit(std::strerror(errno));
    const bool bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || ::chmod(path.constData(), 0600) != 0 || ::listen(listener, backlog) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(listener);
        if (bound)
            ::unlink(path.constData());
        return u"it cannot listen on "_s + file + u": "_s + reason;
    }
    m_listener = listener;
    m_listenerNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return {};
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
    ::unlink(QFile::encodeName(socketPath(m_token)).constData());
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
