#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace corvalume {

// Keeps one Corvalume running on each X display of the user. The running instance holds a lock on a file
// named after its display in the user's runtime folder for as long as it lives (the system frees it the
// moment the process ends, however it ends) and listens on a local socket beside it. The runtime folder is
// the user's, not the session's: two sessions of one user (a desktop and a remote one) share it, and each
// has its own instance. A later start that finds the lock held asks the running instance over that socket
// to come forward, and ends; only a process of the same user is heard. A start that finds the lock held and
// nobody answering (the running instance is quitting or relaunching itself) waits for the lock and takes
// over. The socket keeps listening when a connection cannot be accepted for now (the process is out of
// descriptors): the connection waits and is taken a moment later. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        running,     // this process is the running instance
        handedOver,  // the running instance was asked to come forward: this process has nothing to do
        noAnswer,    // another process holds the lock, and neither answered nor ended in time
    };

    // `folder`: where the lock file and the socket live; `display`: the X display this instance serves, as
    // DISPLAY names it (empty: one instance for the folder).
    SingleInstance(QString folder, const QString& display, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR), private to the user and shared by their sessions.
    static QString standardFolder();
    // The display this process's X connection opens ($DISPLAY).
    static QString standardDisplay();
    // What tells `display` apart in a file name: the host and the display number, without the screen
    // (":0", ":0.1" and "unix:0" are one display, "localhost:10.0" another); only letters, digits, '.',
    // '-' and '_'. Empty for an empty name.
    static QString displayKey(const QString& display);

    // Becomes the running instance or hands over to the one that runs, waiting at most `patience` for
    // either. Blocks. When the folder cannot hold a lock this process runs, unguarded.
    Claim claim(std::chrono::milliseconds patience);

    // Whether later starts hand over to this running instance (from claim() on) or wait for it to end, as
    // they must once it is quitting or has started its successor.
    void setAnswering(bool answering);

    // A later start asked this instance to come forward. Called from the event loop.
    std::function<void()> onActivate;

private:
    enum class Lock { taken, held, unusable };
    Lock takeLock();
    QString filePath(const QString& suffix) const;
    QString socketPath() const;
    void listen();
    void stopListening();
    bool askRunningInstance(std::chrono::milliseconds patience);
    void acceptConnections();
    void serve(int descriptor);
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    QString m_displayKey;
    int m_lockFile = -1;
    bool m_locked = false;
    // The listening socket; its file is removed only when this instance stops listening.
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    // While accepting fails for want of resources (descriptors, memory): when to try again.
    std::unique_ptr<QTimer> m_acceptRetry;
    bool m_acceptFailing = false;
};

}  // namespace corvalume
