#pragma once

#include "Platform/InstanceSelection.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace corvalume {

// Keeps one Corvalume of the user running on each X server, however DISPLAY names it. The running instance
// holds the display's claim (InstanceSelection: a selection of the X server, which the server drops the
// moment the process ends, however it ends) and listens on a local socket in the user's runtime folder,
// named after the token it published with the claim. A later start that finds the claim held reads the
// holder's token, asks it over that socket to come forward, and ends; only a process of the same user is
// heard, and only a process of the same user is asked. A start that finds the claim held and nobody answering
// (the running instance is quitting or relaunching itself) waits for the claim and takes over. The socket
// keeps listening when a connection cannot be accepted for now (the process is out of descriptors): the
// connection waits and is taken a moment later. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        running,      // this process is the running instance
        handedOver,   // the running instance was asked to come forward: this process has nothing to do
        noAnswer,     // another process holds the claim, and neither answered nor ended in time
        unreachable,  // another process holds the claim, and this one has no folder to reach it through
    };

    // `folder`: where the socket lives; `selection`: the display's claim.
    SingleInstance(QString folder, std::unique_ptr<InstanceSelection> selection, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR, private to the user and shared by their sessions); the
    // variable's value as it is when that folder is not fit for use, so that the claim can say why.
    static QString standardFolder();

    // Becomes the running instance or hands over to the one that runs, waiting at most `patience` for
    // either. Blocks. When the display cannot keep the claim, this process runs unguarded.
    Claim claim(std::chrono::milliseconds patience);

    // What the user is to be told of the claim, as one line: why this running instance cannot be reached by
    // a later start, or why it runs without the guard against a second one; why this start cannot reach the
    // running one. Empty when nothing stands in the way.
    const QString& problem() const { return m_problem; }

    // Whether later starts hand over to this running instance (from claim() on) or wait for it to end, as
    // they must once it is quitting or has started its successor.
    void setAnswering(bool answering);

    // A later start asked this instance to come forward. Called from the event loop.
    std::function<void()> onActivate;

private:
    // Why the folder cannot hold the socket ("the runtime folder /run/user/1000 belongs to another user");
    // empty when it can.
    QString folderProblem() const;
    QString socketPath(const QByteArray& token) const;
    // Starts listening; why it cannot, or empty.
    QString listen();
    void stopListening();
    bool askRunningInstance(const QByteArray& token, std::chrono::milliseconds patience);
    void acceptConnections();
    void serve(int descriptor);
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<InstanceSelection> m_selection;
    // Published with the claim: it names this instance's socket.
    QByteArray m_token;
    bool m_holdsClaim = false;
    QString m_problem;
    // The listening socket; its file is removed only when this instance stops listening.
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    // While accepting fails for want of resources (descriptors, memory): when to try again.
    std::unique_ptr<QTimer> m_acceptRetry;
    bool m_acceptFailing = false;
};

}  // namespace corvalume
