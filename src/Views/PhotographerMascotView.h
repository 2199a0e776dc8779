#pragma once

#include "Models/CaptureShutterSound.h"
#include "Models/PhotographerPose.h"
#include "Presentation/PhotographerFigure.h"
#include "Views/AccessibleControl.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace corvalume {

class FrameClock;
class MotionPreference;

// The mint photographer in the strip's left wing. Its size follows the panel's expansion frame by frame;
// pose changes spring and hover changes ease out on their own, driven by animate() while a change is on
// its way. Decoration only: it takes no pointer input and is hidden from accessibility.
class PhotographerMascotView : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    PhotographerMascotView(FrameClock& clock, MotionPreference& motion, QWidget* parent = nullptr);

    void setPose(PhotographerPose pose);
    void setCamera(CaptureShutterSound camera);
    void setExpansion(double expansion);
    void setHovered(bool hovered);

    PhotographerPose pose() const { return m_pose; }
    bool isHovered() const { return m_hovered; }
    // The figure as drawn now.
    PhotographerFigure figure() const;
    // Whether a change is still on its way (the owner's frame ticker must run).
    bool isAnimating() const;
    // One frame: redraws, and ends a change that is over.
    void animate();

    // Draws the figure in the 100 x 120 design box; the painter's transform maps that box.
    static void paintFigure(QPainter& painter, const PhotographerFigure& figure, CaptureShutterSound camera);

Q_SIGNALS:
    // A change began: the owner starts its frame ticker.
    void animationStarted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changeTo(PhotographerTransition::Curve curve);

    FrameClock& m_clock;
    MotionPreference& m_motion;
    PhotographerPose m_pose = PhotographerPose::idle;
    CaptureShutterSound m_camera = CaptureShutterSound::defaultSound();
    double m_expansion = 0;
    bool m_hovered = false;
    PhotographerFigure m_rest;  // where the figure comes to rest
    std::optional<PhotographerTransition> m_transition;
};

}  // namespace corvalume
