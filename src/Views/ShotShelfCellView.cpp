/*
 * Draws and drives one shot of the shelf row: a thumbnail button painted from the shelf's decoded
 * images, a remove button, and the cell widget that passes pointer and geometry events to its
 * hover anchor. The shelf calls setCell with each shot's content. setCell retargets the eased
 * hover and incoming levels, updates what assistive tools read, shows or stops the landing target,
 * and reconfigures the anchor with callbacks that reach the shelf through a guarded pointer. The
 * levels are read at the shelf's animation clock whenever the button paints, so the shelf's frame
 * ticker moves them forward by repainting. The cell also answers the anchor's host questions: its
 * bounds, and whether the pointer is truly over it.
 */
#include "Views/ShotShelfCellView.h"

#include "Platform/HoverPointer.h"
#include "Presentation/ShelfThumbnailImages.h"
#include "Stores/CaptureStore.h"
#include "Support/ScreenSpace.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SafeText.h"
#include "Views/ShelfLandingTargetView.h"
#include "Views/ShotShelfView.h"
#include "Views/Symbols.h"

#include <QCursor>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The unchecked cast holds for both buttons, since each is created with the cell as its parent.
ShotShelfCellView& cellOf(const QWidget* child)
{
    return *static_cast<ShotShelfCellView*>(child->parentWidget());
}

}  // namespace

ShotShelfThumbnailButton::ShotShelfThumbnailButton(QWidget* parent)
    : QAbstractButton(parent), AccessibleControl(this, AccessibleRole::button)
{
    setObjectName(u"shelf.thumbnail"_s);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void ShotShelfThumbnailButton::paintEvent(QPaintEvent*)
{
    // The Look gathers every input of the picture, so the cached picture can compare whole looks
    // to decide whether to paint again.
    const ShotShelfCellView& cell = cellOf(this);
    const ShotShelfCell& content = cell.cell();
    const auto images = cell.shelf().images().images(content.capture.id);
    const QImage thumbnail = images ? images->thumbnail : QImage();
    Look look;
    // The image's cache key stands in for the image in that comparison: a newly decoded thumbnail
    // brings a new key and so a new look; 0 marks none.
    look.picture = thumbnail.isNull() ? 0 : thumbnail.cacheKey();
    look.name = content.capture.appName;
    look.style = cell.style();
    look.selectionNumber = content.selectionNumber;
    look.hover = cell.hoverLevel();
    look.incoming = cell.incomingLevel();
    QPainter painter(this);
    // The lambda borrows the local thumbnail by reference and runs, if at all, inside this draw
    // call.
    m_picture.draw(painter, size(), look, [&](QPainter& target) { paintPicture(target, look, thumbnail); });
}

void ShotShelfThumbnailButton::paintPicture(QPainter& painter, const Look& look, const QImage& thumbnail) const
{
    const ShelfThumbnailStyle& style = look.style;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The picture's outline and borders never change: built once.
    const QRectF picture(ShotShelfCellView::picture);
    static const QPainterPath shape = ContinuousCorners::roundedRect(QRectF(ShotShelfCellView::picture), 6);
    static const QPainterPath thinBorder =
        ContinuousCorners::insideStroke(QRectF(ShotShelfCellView::picture), CornerRadii::uniform(6), 1);
    static const QPainterPath thickBorder =
        ContinuousCorners::insideStroke(QRectF(ShotShelfCellView::picture), CornerRadii::uniform(6), 1.5);
    // The fonts are static like the paths, so they are made on first paint and shared by every
    // thumbnail button.
    static const QFont nameFont = Fonts::system(10, QFont::Medium);
    static const QFont badgeFont = Fonts::system(8, QFont::Bold, Fonts::Design::rounded);
    const double incoming = look.incoming;

    painter.save();
    painter.setClipPath(shape);
    // As the incoming level goes from 0 to 1, the picture fades from full to 0.16 (1 − 0.84); at
    // 0.5 it is 0.58. This leaves room for the arrow drawn last.
    painter.setOpacity(1 - 0.84 * incoming);
    painter.fillRect(picture, NotchStyle::white(0.035));
    if (!thumbnail.isNull()) {
        // The image is fitted inside and centred: a 1440 × 900 thumbnail becomes 57.6 × 36 in the
        // 70 × 36 picture, leaving 6.2-point bars on both sides over the faint fill.
        const QSizeF fitted = QSizeF(thumbnail.size()).scaled(picture.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(picture.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), thumbnail);
    } else {
        // Until the shelf reports the picture decoded, the style's placeholder symbol fills the
        // picture area.
        Symbols::paint(painter, QRectF(picture.left(), picture.top(), 70, 26), style.placeholderSymbol, 15,
                       NotchStyle::white(0.5));
    }
    // A 22-point band from clear to 88% black at the bottom keeps the white app name readable over
    // any picture.
    QLinearGradient band(0, picture.bottom() - 22, 0, picture.bottom());
    band.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
    band.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.88f));
    painter.fillRect(QRectF(picture.left(), picture.bottom() - 22, picture.width(), 22), band);
    painter.setFont(nameFont);
    painter.setPen(NotchStyle::white(0.9));
    const QFontMetricsF metrics(nameFont);
    // The name sits 3 points above the picture's bottom, inset 5 points on each side, and is
    // elided at the right to that width.
    const QRectF nameBox(picture.left() + 5, picture.bottom() - 3 - metrics.height(), picture.width() - 10,
                         metrics.height());
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(look.name, Qt::ElideRight, nameBox.width()));
    // Restoring here drops the clip and the faded opacity, so the tint, border, badge and arrow
    // are drawn at full strength.
    painter.restore();

    // The hover tint reaches 10% accent at full hover; a zero level draws nothing.
    if (const double tint = 0.1 * look.hover; tint > 0)
        painter.fillPath(shape, NotchStyle::accent(tint));
    QPen pen(style.borderIsAccent ? NotchStyle::accent(style.borderOpacity) : NotchStyle::white(style.borderOpacity),
             style.borderWidth);
    // Dash lengths are in units of the pen's width; dividing by it keeps dashes and gaps 3 points
    // long. At width 1.5 the pattern is 2, 2.
    if (style.dashedBorder)
        pen.setDashPattern({3 / style.borderWidth, 3 / style.borderWidth});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Only two borders are prebuilt: any width above 1 uses the 1.5-point path.
    painter.drawPath(style.borderWidth > 1 ? thickBorder : thinBorder);

    // The badge shows for any present number, 0 included, but only when the style allows it.
    if (style.showsBadge && look.selectionNumber) {
        const QRectF badge(picture.left() + 2, picture.top() + 2, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(NotchStyle::accent());
        painter.drawEllipse(badge);
        painter.setFont(badgeFont);
        painter.setPen(Qt::black);
        painter.drawText(badge, Qt::AlignCenter, QString::number(*look.selectionNumber));
    }
    // The arrow's opacity follows the incoming level itself, so it fades in as the picture fades
    // out.
    if (incoming > 0) {
        painter.setOpacity(incoming);
        Symbols::paint(painter, picture, u"arrow.down.to.line", 12, NotchStyle::accent(0.65));
    }
}

ShotShelfRemoveButton::ShotShelfRemoveButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(u"shelf.remove"_s);
    setFocusPolicy(Qt::NoFocus);
    SafeText::setToolTip(*this, u"Remove this shot from the shelf"_s);
}

// The 18 × 18 hit square at (1, 1) covers the drawn 16-point circle with a point to spare. Presses
// on the 20-point widget's outer 1-point edge do not count.
bool ShotShelfRemoveButton::hitButton(const QPoint& position) const
{
    return QRect(1, 1, 18, 18).contains(position);
}

void ShotShelfRemoveButton::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    // With only one look, the picture is painted once and reused.
    m_picture.draw(target, size(), true, [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 2, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.8f));
        painter.drawEllipse(circle);
        painter.setPen(QPen(NotchStyle::white(0.3), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
        Symbols::paint(painter, circle, u"xmark", 7, NotchStyle::white(0.9));
    });
}

// The remove button, created after the thumbnail, stacks above the thumbnail's top-right 20 × 20
// corner. Mouse moves over either child go to that child rather than the cell, so both are
// filtered here to keep the anchor informed.
ShotShelfCellView::ShotShelfCellView(ShotShelfView& shelf, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::group), m_shelf(shelf)
{
    setObjectName(u"shelf.cell"_s);
    setFixedSize(size);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_thumbnail = new ShotShelfThumbnailButton(this);
    m_thumbnail->setGeometry(0, 0, size.width(), size.height());
    m_thumbnail->installEventFilter(this);
    m_remove = new ShotShelfRemoveButton(this);
    m_remove->setGeometry(size.width() - 20, 0, 20, 20);
    m_remove->installEventFilter(this);
    m_anchor = std::make_unique<ShotHoverAnchor>(shelf.environment().scheduler, *this);
    m_landingTarget = new ShelfLandingTargetView(this);
    // The landing target covers the picture and stays hidden until the cell is incoming.
    m_landingTarget->setGeometry(picture);
    m_landingTarget->hide();

    // The handlers read m_cell when the click happens, so they report whichever shot the cell
    // shows at that moment.
    connect(m_thumbnail, &QAbstractButton::clicked, this, [this] { m_shelf.thumbnailClicked(m_cell.capture.id); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_shelf.removeClicked(m_cell.capture.id); });
}

ShotShelfCellView::~ShotShelfCellView()
{
    // Both are stopped in the body, before the QWidget base deletes the children and before
    // m_anchor is destroyed.
    m_anchor->stop();
    m_landingTarget->stopReporting();
}

void ShotShelfCellView::setCell(const ShotShelfCell& cell)
{
    const double now = m_shelf.animationNow();
    // A cell's first configuration, or reduced motion, jumps straight to the target, so a new cell
    // does not ease in from 0.
    const bool immediately = !m_configured || m_shelf.reduceMotion();
    m_cell = cell;
    m_configured = true;
    // The target is set only when it changes; repeated calls with the same flags leave a running
    // ease alone.
    if (m_hover.target() != (cell.isHovered ? 1 : 0))
        m_hover.setTarget(cell.isHovered ? 1 : 0, now, immediately);
    if (m_incoming.target() != (cell.isIncoming ? 1 : 0))
        m_incoming.setTarget(cell.isIncoming ? 1 : 0, now, immediately);

    // While incoming, the thumbnail is disabled and the remove button hidden, so the shot can be
    // neither clicked nor removed.
    m_thumbnail->setEnabled(!cell.isIncoming);
    m_thumbnail->setAccessibleName(cell.accessibleName);
    m_thumbnail->setAccessibleDescription(cell.accessibleHint);
    m_thumbnail->setAccessibleValue(cell.accessibleValue);
    m_thumbnail->setAccessiblySelected(cell.isSelected);
    m_remove->setVisible(!cell.isIncoming);
    m_remove->setAccessibleName(cell.removeAccessibleName);

    if (cell.isIncoming) {
        m_landingTarget->configure(m_shelf.store(), cell.capture.id);
        m_landingTarget->show();
    } else if (m_landingTarget->isReporting() || m_landingTarget->isVisible()) {
        m_landingTarget->stopReporting();
        m_landingTarget->hide();
    }

    ShotHoverAnchor::Configuration configuration;
    configuration.capture = cell.capture;
    configuration.controller = &m_shelf.hoverPreview();
    configuration.isEnabled = cell.anchor.isEnabled;
    configuration.isCopyEnabled = cell.anchor.isCopyEnabled;
    configuration.copyLabel = cell.anchor.copyLabel;
    configuration.clickLabel = cell.anchor.clickLabel;
    const QUuid id = cell.capture.id;
    const bool incoming = cell.isIncoming;
    // The callbacks keep the id and incoming flag of this configuration. The QPointer makes copy
    // return false, and hover do nothing, once the shelf is gone.
    configuration.copyShot = [shelf = QPointer(&m_shelf), id, incoming] {
        return shelf && shelf->copyShot(id, incoming);
    };
    configuration.onHover = [shelf = QPointer(&m_shelf), id](bool hovering) {
        if (shelf)
            shelf->hoverChanged(id, hovering);
    };
    m_anchor->configure(std::move(configuration));
    m_thumbnail->update();
}

ShelfThumbnailStyle ShotShelfCellView::style() const
{
    // The last argument is true when the capture carries an accessibility tree.
    return ShelfThumbnailStyle::make(m_cell.isSelected, m_cell.isHovered, m_cell.isIncoming, m_cell.selectionNumber,
                                     !m_cell.capture.axTree.empty());
}

double ShotShelfCellView::hoverLevel() const
{
    return m_hover.value(m_shelf.animationNow());
}

double ShotShelfCellView::incomingLevel() const
{
    return m_incoming.value(m_shelf.animationNow());
}

bool ShotShelfCellView::isAnimating() const
{
    const double now = m_shelf.animationNow();
    // The shelf's step keeps its ticker running while this is true for any cell.
    return !m_hover.isSettled(now) || !m_incoming.isSettled(now);
}

ShotHoverWindow* ShotShelfCellView::hoverWindow() const
{
    return m_shelf.hoverWindow();
}

QRect ShotShelfCellView::boundsInWindow() const
{
    return QRect(mapTo(window(), QPoint(0, 0)), QWidget::size());
}

QRectF ShotShelfCellView::boundsOnScreen() const
{
    // The global rectangle is converted from Qt's coordinates into ScreenSpace's.
    return ScreenSpace::current().fromQt(QRectF(QRect(mapToGlobal(QPoint(0, 0)), QWidget::size())));
}

bool ShotShelfCellView::isPointerInside() const
{
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    // The checks run from the window down: no native window, hidden or unexposed, then a hidden
    // cell, all answer false.
    if (!handle || !top->isVisible() || !handle->isExposed())
        return false;
    if (!isVisible())
        return false;
    // The visible region excludes what the row's viewport clips, so a cell partly scrolled out
    // counts only its shown part.
    const QRect visible = visibleRegion().boundingRect() & rect();
    if (visible.isEmpty())
        return false;
    HoverPointer* pointer = m_shelf.environment().hoverPointer;
    // With a hover pointer, its position is used and may be absent; without one, Qt's cursor
    // position is used.
    const std::optional<QPoint> global = pointer ? pointer->position() : std::optional(QCursor::pos());
    if (!global || !visible.contains(mapFromGlobal(*global)))
        return false;
    // Only a hover pointer can confirm that this window is topmost at the point; without one,
    // being inside suffices.
    return !pointer || pointer->isTopmostAt(top->winId(), *global);
}

bool ShotShelfCellView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_anchor->pointerEntered();
        break;
    case QEvent::Leave:
        m_anchor->pointerExited();
        break;
    case QEvent::HoverMove:
    case QEvent::MouseMove:
        m_anchor->pointerMoved();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        m_anchor->geometryChanged();
        break;
    case QEvent::ParentChange:
        // The anchor learns whether the new top-level widget has a native window.
        m_anchor->windowChanged(window()->windowHandle() != nullptr);
        break;
    default:
        break;
    }
    // Every event still reaches QWidget::event; the anchor calls only observe.
    return QWidget::event(event);
}

bool ShotShelfCellView::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        m_anchor->pointerMoved();
    // Returning false lets the buttons handle the moves too.
    return false;
}

}  // namespace corvalume
