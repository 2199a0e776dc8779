#pragma once

#include "Presentation/CaptureCardTransition.h"

#include <QImage>
#include <QWidget>

class QPainter;

namespace corvalume {

// What the card window shows while the card moves: the captured screenshot (aspect-fit on a dark fill)
// cross-faded with a still of the live card (stretched over the whole view), inside rounded corners, with
// an optional white flash on top. Each frame costs one fill, at most two prepared images and one overlay.
// It never takes pointer input.
class CaptureCardTransitionView final : public QWidget {
public:
    explicit CaptureCardTransitionView(QWidget* parent = nullptr);

    // Each setter schedules a repaint of the whole view, also when the value is unchanged.
    void setCardImage(const QImage& image);
    void setScreenshot(const QImage& image);
    void setStyle(CaptureCardTransition::Style style);
    void setProgress(double progress);
    void setFlash(double flash);

    const QImage& cardImage() const { return m_cardImage; }
    const QImage& screenshot() const { return m_screenshot; }
    CaptureCardTransition::Style style() const { return m_style; }
    double progress() const { return m_progress; }
    double flash() const { return m_flash; }

    // Draws the view's content over `bounds`.
    void paintContent(QPainter& painter, const QRectF& bounds) const;

    // `view` rendered at `size` (logical pixels, at the view's device pixel ratio); a null image for a size
    // that is not finite and positive. The view's size is the same before and after.
    static QImage snapshot(QWidget& view, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_cardImage;
    QImage m_screenshot;
    CaptureCardTransition::Style m_style = CaptureCardTransition::Style::entrance;
    double m_progress = 0;
    double m_flash = 0;
};

}  // namespace corvalume
