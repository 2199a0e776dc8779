#include "App/SingleInstance.h"

#include "Support/Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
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

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

QString SingleInstance::standardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(u"corvalume.socket"_s);
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (m_folder.isEmpty())
        return Lock::unusable;
    if (m_lockFile < 0) {
        // Never passed on to a program this one starts, which would keep the lock after this one ended.
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(u"corvalume.lock"_s));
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
        if (m_server)
            m_server->close();
        return;
    }
    if (m_locked)
        listen();
}

void SingleInstance::listen()
{
    if (!m_server) {
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (m_server->isListening())
        return;
    // A socket left behind by an instance that did not end cleanly: the lock makes the name ours.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        qCWarning(lcApp) << "later starts cannot reach this instance:" << m_server->errorString();
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!fromThisUser(socket->socketDescriptor())) {
            qCWarning(lcApp) << "refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(requestTimeout, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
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
