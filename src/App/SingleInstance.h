#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace corvalume {

// Keeps one Corvalume running in the user's session. The running instance holds a lock on a file in the
// user's runtime folder for as long as it lives (the system frees it the moment the process ends, however
// it ends) and listens on a local socket beside it. A later start that finds the lock held asks the
// running instance over that socket to come forward, and ends; only a process of the same user is heard.
// A start that finds the lock held and nobody answering (the running instance is quitting or relaunching
// itself) waits for the lock and takes over. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        running,     // this process is the running instance
        handedOver,  // the running instance was asked to come forward: this process has nothing to do
        noAnswer,    // another process holds the lock, and neither answered nor ended in time
    };

    // `folder`: where the lock file and the socket live.
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR), private to the user and to the session.
    static QString standardFolder();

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
    QString socketPath() const;
    void listen();
    bool askRunningInstance(std::chrono::milliseconds patience);
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    int m_lockFile = -1;
    bool m_locked = false;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace corvalume
