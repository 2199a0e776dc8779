#pragma once

#include <QObject>

namespace corvalume {

// Whether the screen is locked: a screen locker covers it and holds the keyboard, so nothing of the
// desktop is to be captured or drawn over. Main thread only. A backend without a desktop to watch is
// never locked.
class ScreenLock : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ScreenLock() override = default;

    // Asks the desktop now.
    virtual bool isLocked() = 0;

Q_SIGNALS:
    // The screen was locked or unlocked; emitted on the main thread, from the event loop.
    void lockedChanged(bool locked);
};

}  // namespace corvalume
