#pragma once

#include "Models/CaptureResult.h"
#include "Presentation/CaptureCardTransition.h"
#include "Services/CapturePictures.h"

#include <QRectF>
#include <QSizeF>

#include <functional>

namespace corvalume {

// The capture card's window as its controller drives it: one override-redirect window whose content is
// either the live card or the transition view that stands in for it while the card moves. Rectangles are
// in the y-up screen space of CaptureCardGeometry. Nothing here deletes a view: the live card is created
// on the first setLiveContent() and reused, so a drag's nested event loop never loses its source.
class CaptureCardSurface {
public:
    virtual ~CaptureCardSurface() = default;
    CaptureCardSurface() = default;
    CaptureCardSurface(const CaptureCardSurface&) = delete;
    CaptureCardSurface& operator=(const CaptureCardSurface&) = delete;

    // Shows `capture` on the live card (creating it the first time), with the drag callbacks of its
    // screenshot area.
    virtual void setLiveContent(const CaptureResult& capture, std::function<void()> onDragBegan,
                                std::function<void(bool accepted)> onDragEnded) = 0;
    virtual bool hasLiveContent() const = 0;
    // Which of the two the window shows.
    virtual void showLiveContent() = 0;
    virtual void showTransition() = 0;
    virtual bool isShowingLiveContent() const = 0;

    // The pictures of capture `id`'s screenshot that its capture made beside the PNG: the live card and the
    // transition show them, so presenting that capture decodes nothing. Only the latest capture's are kept.
    virtual void setPictures(const QUuid& id, const CapturePictures& pictures) = 0;

    // The transition view's still of the live card, rendered now at `size`.
    virtual void snapshotLiveContent(QSizeF size) = 0;
    // The transition view's screenshot: the window-sized picture of capture `id` (decoded from `png` at
    // the card's size when the capture came without pictures). False when there is none.
    virtual bool setTransitionScreenshot(const QUuid& id, const std::optional<QByteArray>& png) = 0;
    virtual void setTransitionStyle(CaptureCardTransition::Style style) = 0;
    virtual void setTransitionProgress(double progress) = 0;
    virtual void setTransitionFlash(double flash) = 0;

    virtual void setFrame(const QRectF& frame) = 0;
    virtual QRectF frame() const = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual double alpha() const = 0;
    // While true, pointer input passes through the card.
    virtual void setIgnoresMouse(bool ignores) = 0;
    // Shows the window above the notch panel without activating it.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    // Escape pressed while the card has the keyboard.
    std::function<void()> onEscape;
};

}  // namespace corvalume
