#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QScreen;
class QTimer;

namespace corvalume {

// Calls onFrame once per display frame while running. It carries no time of its own: a frame step reads
// the FrameClock. Owners run it only while something moves and stop it when everything has settled.
// Main thread only.
class FrameTicker {
public:
    virtual ~FrameTicker() = default;
    FrameTicker() = default;
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    // Starting a running ticker, or stopping a stopped one, changes nothing.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The frame step. It may stop the ticker (or destroy its owner's state) from inside.
    std::function<void()> onFrame;
};

// A precise QTimer at the refresh interval of a screen, 60 Hz when the screen is unknown or reports no
// rate. The interval follows the screen's refresh rate while it is set, and, with a screen source, the
// screen that the frames are drawn on as their window moves between screens.
class QtFrameTicker final : public FrameTicker {
public:
    explicit QtFrameTicker(QScreen* screen = nullptr);
    ~QtFrameTicker() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;

    // The screen whose refresh rate sets the interval; null for 60 Hz.
    void setScreen(QScreen* screen);
    QScreen* screen() const { return m_screen; }
    // Asks `source` for the screen at every start and every frame: the screen of the window the frames
    // are for, so that they come at that screen's rate. Empty: the screen stays as set.
    void setScreenSource(std::function<QScreen*()> source);
    std::chrono::milliseconds interval() const;

    // The frame interval for a refresh rate in Hz: 60 Hz for a rate that is unknown (zero, negative or
    // not a number); whole milliseconds, at least 1.
    static std::chrono::milliseconds intervalFor(double refreshRate);

private:
    void updateInterval();
    void followSource();

    std::unique_ptr<QTimer> m_timer;
    QScreen* m_screen = nullptr;
    std::function<QScreen*()> m_screenSource;
    QMetaObject::Connection m_screenRate;
    QMetaObject::Connection m_screenGone;
};

}  // namespace corvalume
