#pragma once

#include "Views/CaptureDragImageView.h"
#include "Windows/CaptureCardSurface.h"
#include "Windows/CaptureDragSlideBack.h"

#include <QImage>
#include <QUuid>

#include <functional>
#include <memory>


namespace corvalume {

class CaptureCardPanel;
class CaptureCardTransitionView;
class CaptureCardView;
class CaptureStore;

// The real capture card window: the override-redirect panel holding the live card and the transition
// view, placed through ScreenSpace. With a compositor it is translucent and fades; without one its corners
// are a mask, a fade-in shows the card at once and a fade-out hides it at once.
//
// The screenshot comes as the pictures its capture made beside the PNG: the card-sized one for the live
// card and the landing, the window-sized one for the entrance, which grows out of the captured window and
// so shows the screenshot at the window's size; that one is let go as the landing starts. A capture that
// comes without pictures is decoded here once, at the card's size.
//
// The image of a drag of the card's screenshot that nobody took goes back to the card through `slideBack`
// before the drag's end is reported.
class CaptureCardWindow final : public CaptureCardSurface {
public:
    // `isCompositing` is asked whenever the window's shape or opacity changes; absent: no compositor.
    // `slideBack` absent: the image of a drag nobody took vanishes where it was let go.
    explicit CaptureCardWindow(CaptureStore& store, std::function<bool()> isCompositing = {},
                               std::unique_ptr<CaptureDragSlideBack> slideBack = {});
    ~CaptureCardWindow() override;

    // The sizes the card's pictures are made at: the card's at the sharpest screen's pixel ratio, the
    // entrance's no larger than the largest screen in pixels.
    static CapturePictureSizes pictureSizes();

    void setLiveContent(const CaptureResult& capture, std::function<void()> onDragBegan,
                        std::function<void(bool accepted)> onDragEnded) override;
    bool hasLiveContent() const override;
    void showLiveContent() override;
    void showTransition() override;
    bool isShowingLiveContent() const override;
    void setPictures(const QUuid& id, const CapturePictures& pictures) override;
    void snapshotLiveContent(QSizeF size) override;
    bool setTransitionScreenshot(const QUuid& id, const std::optional<QByteArray>& png) override;
    void setTransitionStyle(CaptureCardTransition::Style style) override;
    void setTransitionProgress(double progress) override;
    void setTransitionFlash(double flash) override;
    void setFrame(const QRectF& frame) override;
    QRectF frame() const override { return m_frame; }
    void setAlpha(double alpha) override;
    double alpha() const override { return m_alpha; }
    void setIgnoresMouse(bool ignores) override;
    void orderFront() override;
    void orderOut() override;

    // Gives the keyboard back to the window that had it, when the card hides while holding it (the user
    // clicked the card); absent: nothing.
    std::function<void()> returnKeyboardFocus;
    // Runs Qt's drag of the card's screenshot; absent: QDrag::exec.
    DragExecution execDrag;

    CaptureCardPanel& panel() { return *m_panel; }
    CaptureCardView& liveView() { return *m_live; }
    CaptureCardTransitionView& transitionView() { return *m_canvas; }

private:
    const CapturePictures& picturesFor(const QUuid& id, const std::optional<QByteArray>& png);
    void updateShape();
    void updateVisibility();
    void hidePanel();

    std::function<bool()> m_isCompositing;
    // Outlives the panel, so a slide never calls back into a view being destroyed.
    std::unique_ptr<CaptureDragSlideBack> m_slideBack;
    CaptureCardView* m_live = nullptr;              // owned by the panel
    CaptureCardTransitionView* m_canvas = nullptr;  // owned by the panel
    std::unique_ptr<CaptureCardPanel> m_panel;
    std::optional<QUuid> m_picturesID;
    CapturePictures m_pictures;
    QRectF m_frame;
    double m_alpha = 1;
    bool m_fadingOut = false;
    bool m_ordered = false;
};

}  // namespace corvalume
