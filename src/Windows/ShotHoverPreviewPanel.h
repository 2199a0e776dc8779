#pragma once

#include "Presentation/ShotHoverPreviewController.h"
#include "Support/EasedValue.h"
#include "Views/ShotHoverPreviewView.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvalume {

class FrameClock;
class FrameTicker;
class MotionPreference;


// The click-through window that carries the hover preview card: override-redirect, transparent for
// input, never activated, stacked above the notch panel, titled "Shot hover preview". It fades in over
// 0.14 s (at once with Reduce Motion) and disappears at once.
class ShotHoverPreviewPanel final : public ShotHoverPreviewPresenter {
public:
    // `screenshot` gives the card-sized screenshot of a shot: none without one, a null image while decoding.
    ShotHoverPreviewPanel(FrameClock& clock, MotionPreference& motion, std::unique_ptr<FrameTicker> ticker,
                          std::function<std::optional<QImage>(const CaptureResult&)> screenshot);
    ~ShotHoverPreviewPanel() override;

    static constexpr double fadeDuration = 0.14;

    // ^ShotHoverPreviewPresenter
    void show(const Card& card, const QRectF& frame, ShotHoverWindow& parent) override;
    void update(const Card& card) override;
    void close() override;
    bool isShown() const override;

    // The window while shown; null otherwise.
    QWidget* window() const { return m_window; }
    ShotHoverPreviewView* card() const { return m_card; }

private:
    void setCard(const Card& card);
    void step();

    FrameClock& m_clock;
    MotionPreference& m_motion;
    std::unique_ptr<FrameTicker> m_ticker;
    std::function<std::optional<QImage>(const CaptureResult&)> m_screenshot;
    QPointer<QWidget> m_window;
    QPointer<ShotHoverPreviewView> m_card;
    EasedValue m_opacity{0, fadeDuration, TimingCurve::easeInOut()};
};

}  // namespace corvalume
