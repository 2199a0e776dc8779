#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvalume {

// Turns SIGTERM and SIGINT into a call on the main thread: the signal handler only writes the signal's
// number into a pipe, and a socket notifier on the pipe's other end reads it from the event loop. One
// instance at a time; the previous handlers come back when it is destroyed, or the signals are ignored
// from then on.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // What the signals do once the instance is destroyed.
    enum class Afterwards {
        previousHandlers,
        // Ignored: a process that ends once the instance goes, and must not be ended half-way by a signal
        // that comes while it closes down. Set in the same step that removes the handler, so no signal
        // meets the default action in between.
        ignored,
    };

    // `onSignal` gets the signal's number, once for each signal received, from the event loop.
    explicit TerminationSignals(std::function<void(int signal)> onSignal,
                                Afterwards afterwards = Afterwards::previousHandlers, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up; the signals then keep their default action.
    bool isInstalled() const { return m_installed; }

private:
    void readPending();

    std::function<void(int)> m_onSignal;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    bool m_installed = false;
    Afterwards m_afterwards;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace corvalume
