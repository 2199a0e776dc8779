#include "Views/CaptureDragImageView.h"

#include "Presentation/CaptureCardContent.h"
#include "Presentation/CaptureCardPasteboard.h"
#include "Presentation/CaptureCardTransition.h"
#include "Support/Logging.h"
#include "Support/ScreenSpace.h"
#include "Views/Symbols.h"

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

namespace corvalume {

namespace {

constexpr double backdropAlpha = 0.45;

// The keyboard for as long as a drag runs. Qt's drag on X11 takes the pointer but not the keyboard, and the
// card never has it: the Escape that cancels a drag would go to the focused application, and the drop would
// still happen. Drags elsewhere on the desktop take the keyboard, so Escape from any keyboard the user has
// reaches the drag, wherever the pointer is; Qt's drag cancels on it. A grab needs a window on screen for as
// long as it lasts, and the card hides while it is dragged: a window of one pixel, off the screen, holds it.
class DragKeyboardGrab {
public:
    DragKeyboardGrab()
    {
        m_window.setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
                          | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        m_window.setGeometry(-10, -10, 1, 1);
        m_window.show();
        m_grabbed = m_window.setKeyboardGrabEnabled(true);
        if (!m_grabbed)
            qCDebug(lcViews) << "the keyboard is held elsewhere: Escape cannot cancel this drag";
    }
    ~DragKeyboardGrab()
    {
        if (m_grabbed)
            m_window.setKeyboardGrabEnabled(false);
    }
    DragKeyboardGrab(const DragKeyboardGrab&) = delete;
    DragKeyboardGrab& operator=(const DragKeyboardGrab&) = delete;

private:
    QWindow m_window;
    bool m_grabbed = false;
};

}  // namespace

CaptureDragImageView::CaptureDragImageView(QWidget* parent) : QWidget(parent)
{
    runDrag = [this](QDrag& drag) {
        const DragKeyboardGrab keyboard;
        return execDrag ? execDrag(drag, Qt::CopyAction, Qt::CopyAction) : drag.exec(Qt::CopyAction, Qt::CopyAction);
    };
}

void CaptureDragImageView::setCapture(const std::optional<CaptureResult>& capture, const QImage& image)
{
    m_capture = capture;
    m_image = capture && capture->pngData ? image : QImage();
    update();
}

void CaptureDragImageView::setDragEnabled(bool enabled)
{
    m_isDragEnabled = enabled;
}

QRectF CaptureDragImageView::fittedRect() const
{
    const QRectF bounds = rect();
    if (m_image.isNull())
        return bounds;
    const QRectF fitted = CaptureCardTransition::fittedRect(m_image.deviceIndependentSize(), bounds);
    return fitted.isNull() ? bounds : fitted;
}

void CaptureDragImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, backdropAlpha));
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fittedRect(), m_image);
    }
}

void CaptureDragImageView::mousePressEvent(QMouseEvent* event)
{
    if (m_isDragEnabled && event->button() == Qt::LeftButton)
        m_pressPosition = event->scenePosition();
    else
        m_pressPosition.reset();
    event->accept();
}

void CaptureDragImageView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressPosition.reset();
    event->accept();
}

void CaptureDragImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_isDragEnabled || m_isDragging || !m_pressPosition || !m_capture)
        return;
    if (!reachesCardDragThreshold(*m_pressPosition, event->scenePosition()))
        return;
    startDrag();
}

void CaptureDragImageView::startDrag()
{
    const CaptureResult capture = *m_capture;
    const QRectF frame = fittedRect();
    const QPointF press = mapFrom(window(), m_pressPosition->toPoint());

    // Parented to this view, which outlives the drag; Qt deletes it once the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(CaptureCardPasteboard::dragMimeData(capture).release());
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap((frame.size() * ratio).toSize().expandedTo(QSize(1, 1)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(QPointF(), frame.size());
        if (!m_image.isNull())
            painter.drawImage(area, m_image);
        else
            Symbols::paint(painter, area, u"text.alignleft", std::min(area.width(), area.height()),
                           QColor::fromRgbF(1, 1, 1, 0.8));
    }
    drag->setPixmap(pixmap);
    const QPoint hotSpot = (press - frame.topLeft()).toPoint();
    drag->setHotSpot(hotSpot);
    // Where the image lies as the drag starts, before the owner hides the card.
    const QRectF start(mapToGlobal(frame.topLeft()), frame.size());

    m_isDragging = true;
    if (onDragBegan)
        onDragBegan();
    const Qt::DropAction action = runDrag(*drag);
    if (action != Qt::IgnoreAction || !slideBack) {
        endDrag(action != Qt::IgnoreAction);
        return;
    }
    // Nobody took it: the image goes back from under the pointer, where the drag left it.
    const ScreenSpace space = ScreenSpace::current();
    const QRectF dropped(QPointF(QCursor::pos() - hotSpot), frame.size());
    slideBack(pixmap, space.fromQt(dropped), space.fromQt(start), [self = QPointer(this)] {
        if (self)
            self->endDrag(false);
    });
}

void CaptureDragImageView::endDrag(bool accepted)
{
    m_isDragging = false;
    m_pressPosition.reset();
    if (onDragEnded)
        onDragEnded(accepted);
}

}  // namespace corvalume
