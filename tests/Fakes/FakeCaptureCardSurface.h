/*
 * Stands in for the capture card's window by storing what each setter receives in a public field
 * for tests to read back, and by counting live-content updates, snapshots and orderings to the
 * front.
 */
#pragma once

#include "Windows/CaptureCardSurface.h"

#include <QImage>

namespace corvalume {

// The card's window as plain state: what it shows, where, how opaque, and whether it is on screen. The
// live card's drag callbacks are kept so a test can play a drag.
class FakeCaptureCardSurface final : public CaptureCardSurface {
public:
    // Starts at none until a show call; only live makes isShowingLiveContent() true.
    enum class Content { none, live, transition };

    void setLiveContent(const CaptureResult& capture, std::function<void()> onDragBegan,
                        std::function<void(bool accepted)> onDragEnded) override
    {
        // New live content also replaces both drag callbacks, so a test plays the drag of the
        // latest content.
        liveCapture = capture;
        dragBegan = std::move(onDragBegan);
        dragEnded = std::move(onDragEnded);
        ++liveContentUpdates;
    }
    // Having live content is separate from showing it: a capture can be held while `content` is
    // transition or none.
    bool hasLiveContent() const override { return liveCapture.has_value(); }
    void showLiveContent() override { content = Content::live; }
    void showTransition() override { content = Content::transition; }
    bool isShowingLiveContent() const override { return content == Content::live; }

    void snapshotLiveContent(QSizeF size) override
    {
        // Records whatever `liveCapture` holds at this moment, possibly nothing.
        snapshotOf = liveCapture;
        snapshotSize = size;
        ++snapshots;
    }
    void setPictures(const QUuid&, const CapturePictures&) override {}
    bool setTransitionScreenshot(const QUuid&, const std::optional<QByteArray>& png) override
    {
        // True only when bytes are given and decode as an image; missing or undecodable bytes
        // clear `hasScreenshot`.
        hasScreenshot = png && !QImage::fromData(*png).isNull();
        return hasScreenshot;
    }
    void setTransitionStyle(CaptureCardTransition::Style s) override { style = s; }
    void setTransitionProgress(double p) override { progress = p; }
    void setTransitionFlash(double f) override { flash = f; }

    void setFrame(const QRectF& f) override { currentFrame = f; }
    QRectF frame() const override { return currentFrame; }
    void setAlpha(double a) override { currentAlpha = a; }
    double alpha() const override { return currentAlpha; }
    void setIgnoresMouse(bool ignores) override { ignoresMouse = ignores; }
    void orderFront() override
    {
        visible = true;
        ++ordersFront;
    }
    // Hides without touching content, frame or alpha, and is not counted.
    void orderOut() override { visible = false; }

    std::optional<CaptureResult> liveCapture;
    std::function<void()> dragBegan;
    std::function<void(bool)> dragEnded;
    int liveContentUpdates = 0;
    Content content = Content::none;
    std::optional<CaptureResult> snapshotOf;
    QSizeF snapshotSize;
    int snapshots = 0;
    bool hasScreenshot = false;
    CaptureCardTransition::Style style = CaptureCardTransition::Style::entrance;
    double progress = 0;
    double flash = 0;
    QRectF currentFrame;
    double currentAlpha = 1;
    bool ignoresMouse = false;
    bool visible = false;
    int ordersFront = 0;
};

}  // namespace corvalume
