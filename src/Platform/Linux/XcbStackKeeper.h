#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace corvalume {

class XcbConnection;

// Keeps this application's override-redirect windows (the notch panel, the capture card, the hover
// preview, a menu of theirs) above the application windows. Qt raises such a window when it is shown, but
// some window managers (xfwm4, marco) restack the windows they manage over it afterwards: when a window
// is clicked, raised, maximised or made full screen. Watches the root window's top-level windows over a
// connection of its own and, when a window a manager stacks sits above one of ours, puts ours directly
// above the top-most managed window, in the order they had. Other clients' override-redirect windows
// above that (a menu, a notification, a screen locker) stay above ours, and ours never pass over a window
// that covers a monitor the way a locker's does, nor move while the screen is locked. When a window
// manager answers each restack with one of its own, the keeper gives way for a while instead of
// answering back. Main thread only; does nothing without an X11 session.
class XcbStackKeeper final : public QObject {
    Q_OBJECT

public:
    explicit XcbStackKeeper(QObject* parent = nullptr);
    ~XcbStackKeeper() override;

    // While the screen is locked nothing of ours is moved.
    void setScreenLocked(bool locked);

    // One top-level window of the screen, as the server stacks it.
    struct TopLevel {
        quint32 id = 0;
        bool viewable = false;
        bool overrideRedirect = false;
        bool ours = false;            // made by this application's windowing connection
        bool coversMonitor = false;   // covers one of the monitors, as a screen locker's window does
    };
    // What to do: stack `windows` in this order, the first directly above `above`. Nothing (empty
    // `windows`) when ours are already above every managed window, or would have to pass over another
    // client's window covering a monitor.
    struct Restack {
        quint32 above = 0;
        std::vector<quint32> windows;
    };
    static Restack restackFor(const std::vector<TopLevel>& bottomToTop);

    // Which of the server's notices about the root's windows may have put a window a manager stacks over
    // ours, so that the stack is read again: a window a manager stacks, or one of ours, mapped, reparented or
    // restacked. A restack is told from a move or a resize by the sibling the window is stacked above, which
    // the server reports only for the window restacked: the window that was above the place it left and the
    // one now above it have new siblings too, reported for neither. So once any window is restacked, the
    // siblings known for the others no longer tell a restack of theirs (a window raised over ours again,
    // after ours were put back above it, comes above the same sibling as the first time).
    class Notices {
    public:
        Notices(quint32 ownBase, quint32 ownMask) : m_ownBase(ownBase), m_ownMask(ownMask) {}

        bool mapped(quint32 window, bool overrideRedirect) const;
        bool configured(quint32 window, quint32 aboveSibling, bool overrideRedirect);
        void destroyed();
        bool reparented();
        bool circulated();

    private:
        // Windows a manager stacks and ours; another client's menu or tooltip changes nothing that matters.
        bool matters(quint32 window, bool overrideRedirect) const;
        void restacked(quint32 window, quint32 aboveSibling);

        quint32 m_ownBase = 0;
        quint32 m_ownMask = 0;
        // The sibling each top-level window was last told to be stacked above, since the last restack of
        // another: a ConfigureNotify that keeps it is a move or a resize, which changes nothing of the stacking.
        std::unordered_map<quint32, quint32> m_aboveSibling;
    };

    // How often the keeper restacks: a window manager that answers each of our restacks with one of its own
    // makes them follow each other quickly, and is then left alone for a while. A person raising windows by
    // hand never comes near.
    class Pace {
    public:
        using Clock = std::chrono::steady_clock;
        static constexpr size_t restacksInARow = 8;
        static constexpr auto row = std::chrono::seconds(2);
        static constexpr auto rest = std::chrono::seconds(3);

        // Whether a restack may be made at `now`; counted when it may.
        bool admit(Clock::time_point now);
        // Until when the keeper rests; in the past when it does not.
        Clock::time_point restingUntil() const { return m_restingUntil; }

    private:
        std::deque<Clock::time_point> m_recent;
        Clock::time_point m_restingUntil{};
    };

private:
    void readEvents();
    void evaluateLater();
    void evaluate();
    std::vector<TopLevel> readStack();

    std::unique_ptr<XcbConnection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The windows this application's windowing connection makes share these bits.
    quint32 m_ownBase = 0;
    quint32 m_ownMask = 0;
    bool m_evaluationPending = false;
    bool m_screenLocked = false;
    Notices m_notices{0, 0};
    Pace m_pace;
    QTimer m_resume;
};

}  // namespace corvalume
