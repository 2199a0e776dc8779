/*
 * Draws a decorative figure scaled to the panel's expansion and animates it between rest figures.
 * setPose and setHovered record the new state and call changeTo, which works out the rest figure
 * for pose, hover and Reduce Motion, then either jumps there or starts a PhotographerTransition
 * from the figure drawn now. animationStarted asks the owner to call animate() each frame until
 * isAnimating() turns false. figure() samples the transition at the shared clock's time, so
 * painting and the frame loop agree. paintFigure is static and draws in a 100 x 120 design box
 * from just a figure and a camera.
 */
#include "Views/PhotographerMascotView.h"

#include "Platform/MotionPreference.h"
#include "Support/FrameClock.h"
#include "Views/CameraArtwork.h"
#include "Views/ContinuousCorners.h"
#include "Views/NotchStyle.h"
#include "Views/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvalume {

namespace {

// The dark colour of the eyes, the mouth, the fallback camera symbol and the hand and print
// strokes.
const QColor ink = QColor::fromRgbF(0.055f, 0.2f, 0.16f);

// The body silhouette in design-box units; the last curve ends at the starting point (14, 76), so
// closing adds no extra edge.
QPainterPath bodyOutline()
{
    QPainterPath path(QPointF(14, 76));
    path.cubicTo(QPointF(9, 37), QPointF(24, 11), QPointF(49, 12));
    path.cubicTo(QPointF(79, 10), QPointF(92, 35), QPointF(87, 76));
    path.cubicTo(QPointF(94, 99), QPointF(90, 113), QPointF(74, 112));
    path.quadTo(QPointF(60, 114), QPointF(51, 108));
    path.quadTo(QPointF(37, 115), QPointF(27, 113));
    path.cubicTo(QPointF(8, 112), QPointF(7, 99), QPointF(14, 76));
    path.closeSubpath();
    return path;
}

// A capsule (a rounded rectangle whose radius is half its shorter side) centred at the origin.
QPainterPath capsule(double width, double height)
{
    // The radius is half the shorter side, so that side is fully round: capsule(12, 19) gets
    // radius 6.
    return ContinuousCorners::roundedRect(QRectF(-width / 2, -height / 2, width, height), std::min(width, height) / 2);
}

}  // namespace

PhotographerMascotView::PhotographerMascotView(FrameClock& clock, MotionPreference& motion, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::ignored), m_clock(clock), m_motion(motion)
{
    // Presses and hover pass through to the widgets beneath; hover reaches the mascot only through
    // setHovered.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The first rest figure; no transition runs until the first change.
    m_rest = PhotographerFigure::forPose(m_pose, m_hovered, m_motion.reduceMotion());
    // The preference holds while the mascot is shown: a change resets tilt and lift at once, mid-change too.
    connect(&m_motion, &MotionPreference::reduceMotionChanged, this, [this](bool reduce) {
        m_rest = PhotographerFigure::forPose(m_pose, m_hovered, reduce);
        // Without a transition, figure() returns the new rest at once.
        m_transition.reset();
        update();
    });
}

PhotographerFigure PhotographerMascotView::figure() const
{
    // The transition is sampled at the clock's current time; once animate() clears it, the rest
    // figure is the transition's former target.
    return m_transition ? m_transition->sample(m_clock.now()) : m_rest;
}

bool PhotographerMascotView::isAnimating() const
{
    return m_transition.has_value();
}

void PhotographerMascotView::changeTo(PhotographerTransition::Curve curve)
{
    const bool reduce = m_motion.reduceMotion();
    const PhotographerFigure target = PhotographerFigure::forPose(m_pose, m_hovered, reduce);
    // Captured before m_rest is overwritten, so a change made mid-transition starts from where the
    // figure is drawn now, not from the old rest.
    const PhotographerFigure current = figure();
    m_rest = target;
    // No animation under Reduce Motion or when nothing would move; animationStarted is not emitted
    // then, so the owner's ticker stays off.
    if (reduce || current == target) {
        m_transition.reset();
    } else {
        // Replaces any running transition, which continues from its sampled figure.
        m_transition = PhotographerTransition{current, target, m_clock.now(), curve};
        Q_EMIT animationStarted();
    }
    update();
}

void PhotographerMascotView::setPose(PhotographerPose pose)
{
    // Repeating the pose leaves a running transition undisturbed.
    if (pose == m_pose)
        return;
    m_pose = pose;
    changeTo(PhotographerTransition::Curve::poseSpring);
}

void PhotographerMascotView::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    changeTo(PhotographerTransition::Curve::hoverEaseOut);
}

void PhotographerMascotView::setCamera(CaptureShutterSound camera)
{
    if (camera == m_camera)
        return;
    m_camera = camera;
    // A camera change is not animated, only repainted.
    update();
}

void PhotographerMascotView::setExpansion(double expansion)
{
    if (expansion == m_expansion)
        return;
    m_expansion = expansion;
    update();
}

void PhotographerMascotView::animate()
{
    // The transition is dropped only once the clock passes its end; the redraw then shows the rest
    // figure.
    if (m_transition && m_transition->isFinished(m_clock.now()))
        m_transition.reset();
    update();
}

void PhotographerMascotView::paintEvent(QPaintEvent*)
{
    // The frame size depends only on the expansion; a 200-wide view with a 50-wide frame puts the
    // frame at x = 75.
    const QSizeF size = PhotographerFigure::size(m_expansion);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame, centred in the view, clipped; the design box scaled uniformly into it.
    const QRectF frame((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    // Clipping keeps a lifted or tilted figure inside its frame.
    painter.setClipRect(frame);
    painter.translate(frame.topLeft());
    // Maps the design box onto the frame: designWidth design units span the frame's width,
    // designHeight its height.
    painter.scale(size.width() / PhotographerFigure::designWidth, size.height() / PhotographerFigure::designHeight);
    paintFigure(painter, figure(), m_camera);
}

void PhotographerMascotView::paintFigure(QPainter& painter, const PhotographerFigure& f, CaptureShutterSound camera)
{
    // Matched by the restore at the end, so the caller's painter comes back with its transform
    // unchanged.
    painter.save();
    // Whole figure: tilted about the bottom centre, then lifted.
    painter.translate(0, -f.lift);
    painter.translate(50, 120);
    painter.rotate(f.tilt);
    painter.translate(-50, -120);

    // 1. Body.
    const QPainterPath body = bodyOutline();
    // The gradient runs diagonally from the box's top-left to its bottom-right.
    QLinearGradient gradient(QPointF(0, 0), QPointF(100, 120));
    gradient.setColorAt(0, QColor::fromRgbF(0.7f, 0.98f, 0.85f));
    gradient.setColorAt(1, NotchStyle::accent());
    painter.fillPath(body, gradient);
    painter.strokePath(body, QPen(NotchStyle::withAlpha(Qt::white, 0.18), 1.2));

    // 2. Highlight.
    painter.save();
    // A 24 x 8 ellipse centred on (33, 24), turned 18 degrees counter-clockwise.
    painter.translate(33, 24);
    painter.rotate(-18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NotchStyle::withAlpha(Qt::white, 0.24));
    painter.drawEllipse(QRectF(-12, -4, 24, 8));
    painter.restore();

    // 3. Eyes.
    for (const double x : {38.25, 61.75}) {
        painter.save();
        // Eyes 11.75 either side of x = 50, each 6.5 wide, with the height taken from the figure.
        painter.translate(x, 42);
        painter.fillPath(capsule(6.5, f.eyeHeight), ink);
        painter.restore();
    }

    // 4. Mouth.
    QPainterPath mouth(QPointF(44, 53));
    // From (44, 53) to (56, 53) bending down through control point (50, 59); round caps soften the
    // ends.
    mouth.quadTo(QPointF(50, 59), QPointF(56, 53));
    QPen mouthPen(NotchStyle::withAlpha(ink, 0.8), 2.3);
    mouthPen.setCapStyle(Qt::RoundCap);
    painter.strokePath(mouth, mouthPen);

    // 5. Camera, fitted into 78 x 49 with its aspect ratio kept.
    const QRectF cameraFrame(50 - 39, 84 + f.cameraLift - 24.5, 78, 49);
    // A null picture (no artwork for this camera) falls back to the symbol, drawn in the same 78 x
    // 49 frame centred on (50, 84 + cameraLift).
    const QImage picture = CameraArtwork::images().value(camera);
    if (picture.isNull()) {
        Symbols::paint(painter, cameraFrame, u"camera.fill", 49, ink);
    } else {
        QSizeF fitted = picture.size();
        // A 200 x 100 picture becomes 78 x 39, centred 5 units below the frame's top.
        fitted.scale(cameraFrame.size(), Qt::KeepAspectRatio);
        const QRectF target(cameraFrame.center().x() - fitted.width() / 2, cameraFrame.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, picture);
    }

    // 6. Hands.
    for (const double x : {16.0, 84.0}) {
        painter.save();
        // The hands sit at the camera's height and follow cameraLift; the left one turns -14
        // degrees, the right +14.
        painter.translate(x, 83 + f.cameraLift);
        painter.rotate(x < 50 ? -14 : 14);
        const QPainterPath hand = capsule(12, 19);
        painter.fillPath(hand, NotchStyle::accent());
        painter.strokePath(hand, QPen(NotchStyle::withAlpha(ink, 0.18), 1));
        painter.restore();
    }

    // 7. The print.
    if (f.printOpacity > 0) {
        painter.save();
        // Multiplies rather than replaces the opacity, so a caller's opacity still applies.
        painter.setOpacity(painter.opacity() * f.printOpacity);
        painter.translate(f.printCentre);
        painter.rotate(f.printRotation);
        painter.scale(f.printScale, f.printScale);
        // A 26 x 30 card centred on the print's origin, with a 20 x 16 picture 3 units below its
        // top.
        const QPainterPath card = ContinuousCorners::roundedRect(QRectF(-13, -15, 26, 30), 2.5);
        painter.fillPath(card, QColor::fromRgbF(0.96f, 0.99f, 0.96f));
        const QPainterPath picturePath = ContinuousCorners::roundedRect(QRectF(-10, -15 + 3, 20, 16), 1);
        painter.fillPath(picturePath, QColor::fromRgbF(0.19f, 0.52f, 0.44f));
        // The border is stroked last, so it lies over the picture.
        painter.strokePath(card, QPen(NotchStyle::withAlpha(ink, 0.25), 1));
        painter.restore();
    }
    painter.restore();
}

}  // namespace corvalume
