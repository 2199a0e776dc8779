/*
 * Drives a precise QTimer whose interval follows a screen's refresh rate and calls onFrame on each
 * timeout. Before each start and each frame, the optional screen source is asked for the current
 * screen. When that screen changes, the refresh-rate and destroyed connections are bound again to
 * the new one. The timer is the context object of these connections and of the timeout lambda, so
 * they end when the timer does.
 */
#include "Support/FrameTicker.h"

#include <QScreen>
#include <QTimer>

#include <cmath>

namespace corvalume {

namespace {

constexpr double fallbackRefreshRate = 60.0;

}  // namespace

QtFrameTicker::QtFrameTicker(QScreen* screen) : m_timer(std::make_unique<QTimer>())
{
    m_timer->setTimerType(Qt::PreciseTimer);
    // The lambda captures this and is safe because the ticker owns the timer, so the timer never
    // fires after the ticker is gone.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        followSource();
        if (onFrame)
            onFrame();
    });
    setScreen(screen);
}

QtFrameTicker::~QtFrameTicker()
{
    // The connections are dropped here, before m_timer itself is destroyed as a member.
    QObject::disconnect(m_screenRate);
    QObject::disconnect(m_screenGone);
}

void QtFrameTicker::start()
{
    if (m_timer->isActive())
        return;
    followSource();
    m_timer->start();
}

void QtFrameTicker::stop()
{
    m_timer->stop();
}

bool QtFrameTicker::isRunning() const
{
    return m_timer->isActive();
}

void QtFrameTicker::setScreen(QScreen* screen)
{
    QObject::disconnect(m_screenRate);
    QObject::disconnect(m_screenGone);
    m_screen = screen;
    if (m_screen) {
        m_screenRate = QObject::connect(m_screen, &QScreen::refreshRateChanged, m_timer.get(),
                                        [this] { updateInterval(); });
        m_screenGone = QObject::connect(m_screen, &QObject::destroyed, m_timer.get(), [this] {
            // When the screen is destroyed, the pointer is cleared and the interval falls back to
            // 60 Hz.
            m_screen = nullptr;
            updateInterval();
        });
    }
    updateInterval();
}

void QtFrameTicker::setScreenSource(std::function<QScreen*()> source)
{
    m_screenSource = std::move(source);
    followSource();
}

void QtFrameTicker::followSource()
{
    if (!m_screenSource)
        return;
    // The connections are bound again only when the screen changes, so a call on each frame costs
    // little more than the source call.
    if (QScreen* screen = m_screenSource(); screen != m_screen)
        setScreen(screen);
}

std::chrono::milliseconds QtFrameTicker::interval() const
{
    return std::chrono::milliseconds(m_timer->interval());
}

std::chrono::milliseconds QtFrameTicker::intervalFor(double refreshRate)
{
    // For example, 144 Hz gives lround(6.94), which is 7 ms; zero or NaN uses 60 Hz and gives 17
    // ms. A rate above 2000 Hz rounds to 0 ms, which the max raises to 1 ms.
    const double rate = (std::isfinite(refreshRate) && refreshRate > 0) ? refreshRate : fallbackRefreshRate;
    const auto ms = static_cast<long long>(std::lround(1000.0 / rate));
    return std::chrono::milliseconds(std::max(1LL, ms));
}

void QtFrameTicker::updateInterval()
{
    m_timer->setInterval(intervalFor(m_screen ? m_screen->refreshRate() : 0.0));
}

}  // namespace corvalume
