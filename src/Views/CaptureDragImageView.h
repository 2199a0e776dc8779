#pragma once

#include "Models/CaptureResult.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;
class QPixmap;

namespace corvalume {

// Runs Qt's drag `drag` as QDrag::exec(actions, defaultAction) does and returns what the destination did.
using DragExecution
    = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction)>;

// The card's screenshot area and the only place a capture is dragged from: it draws the screenshot
// aspect-fit on a dark backdrop and turns a press followed by a move of 3 points into a drag that carries
// the capture's id, its context text and its PNG. The drag's owner hears when it begins and whether a
// destination took it; a drag that nobody took first sends its image back to where it started. The view
// is never deleted while its drag runs: its owner only hides the window.
class CaptureDragImageView final : public QWidget {
public:
    explicit CaptureDragImageView(QWidget* parent = nullptr);

    // The capture to draw and drag, with its screenshot already decoded (null when it has none or it
    // does not decode).
    void setCapture(const std::optional<CaptureResult>& capture, const QImage& image);
    const std::optional<CaptureResult>& capture() const { return m_capture; }
    const QImage& image() const { return m_image; }
    // Off: a new press is not kept and a kept one starts no drag; a running drag goes on.
    void setDragEnabled(bool enabled);
    bool isDragEnabled() const { return m_isDragEnabled; }
    bool isDragging() const { return m_isDragging; }

    std::function<void()> onDragBegan;
    std::function<void(bool accepted)> onDragEnded;
    // Runs the drag and returns what the destination did; the default runs it for real (a nested event
    // loop) through `execDrag`, with the keyboard held. Tests put their own here.
    std::function<Qt::DropAction(QDrag& drag)> runDrag;
    // How the default `runDrag` runs Qt's drag; absent: QDrag::exec. The platform puts its own here where
    // Qt's drag alone would not drop where the drag is let go.
    DragExecution execDrag;
    // Sends the image of a drag that nobody took from where it was let go back to where it started
    // (rectangles in the y-up screen space of CaptureCardGeometry) and calls `done` once it is there: only
    // then does the drag end and report. Absent: the drag ends at once.
    std::function<void(const QPixmap& image, const QRectF& from, const QRectF& to, std::function<void()> done)>
        slideBack;

    // The screenshot's aspect-fit rectangle in the view (enlarged when small); the whole view without one.
    QRectF fittedRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void startDrag();
    void endDrag(bool accepted);

    std::optional<CaptureResult> m_capture;
    QImage m_image;
    bool m_isDragEnabled = true;
    std::optional<QPointF> m_pressPosition;  // in window coordinates
    bool m_isDragging = false;
};

}  // namespace corvalume
