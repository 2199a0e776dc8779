#pragma once

#include "Presentation/ShotHoverPreviewController.h"
#include "Support/EasedValue.h"
#include "Views/ShotHoverPreviewView.h"

#include <QImage>
#include <QMargins>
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
// input (its whole window, so also the shadow's margin), never activated, stacked above the notch panel,
// titled "Shot hover preview". It fades in over 0.14 s (at once with Reduce Motion) and disappears at
// once. With a compositor the window is translucent and a soft shadow falls around the card, in a clear
// margin; without one the window is the card, its rounded corners a mask, and there is no shadow.
class ShotHoverPreviewPanel final : public ShotHoverPreviewPresenter {
public:
    // `screenshot` gives the card-sized screenshot of a shot: none without one, a null image while decoding.
    // `isCompositing` is asked each time the window is shown; absent: no compositor.
    ShotHoverPreviewPanel(FrameClock& clock, MotionPreference& motion, std::unique_ptr<FrameTicker> ticker,
                          std::function<std::optional<QImage>(const CaptureResult&)> screenshot,
                          std::function<bool()> isCompositing = {});
    ~ShotHoverPreviewPanel() override;

    static constexpr double fadeDuration = 0.14;
    // The shadow under the card: blurred over 28 pixels, 10 below it, black at 0.5; the margin around the
    // card that holds it.
    static constexpr qreal shadowBlur = 28;
    static constexpr qreal shadowOffset = 10;
    static constexpr qreal shadowOpacity = 0.5;
    static constexpr QMargins shadowMargins{28, 18, 28, 38};
    // Lays the shadow behind `card`, drawn outside its rectangle.
    static void castShadow(QWidget& card);

    // ^ShotHoverPreviewPresenter
    void show(const Card& card, const QRectF& frame, ShotHoverWindow& parent) override;
    void update(const Card& card) override;
    void close() override;
    bool isShown() const override;

    // The picture of `id` has been decoded (or found undecodable): a card showing that shot is made again
    // with it, in place.
    void pictureArrived(const QUuid& id);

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
    std::function<bool()> m_isCompositing;
    QPointer<QWidget> m_window;
    QMargins m_margins;  // around the card in the window: the shadow's, or none
    QPointer<ShotHoverPreviewView> m_card;
    std::optional<Card> m_shownCard;
    EasedValue m_opacity{0, fadeDuration, TimingCurve::easeInOut()};
};

}  // namespace corvalume
