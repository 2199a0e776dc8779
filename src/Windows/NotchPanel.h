#pragma once

#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalume {

// The borderless window around the notch: override-redirect (above full-screen windows, on every
// workspace, no taskbar entry, placed exactly), never activated when shown, and hanging from its notch
// anchor whatever frame it is given: only its size is free. Frames are in the bottom-left, y-up space.
//
// The X window keeps one size, that of the largest frame, while its frame springs open and shut inside it:
// the content widget, the window's shape and the paint follow the frame, so a frame step never resizes
// the window. Outside the frame the window is shaped away: it neither shows nor takes the pointer there.
class NotchPanel : public QWidget {
    Q_OBJECT

public:
    explicit NotchPanel(QWidget* parent = nullptr);

    // Called when Escape is pressed while the panel has the keyboard.
    std::function<void()> onEscape;

    const std::optional<QRectF>& notchAnchor() const { return m_notchAnchor; }
    // Setting the anchor re-anchors the panel at once.
    void setNotchAnchor(const std::optional<QRectF>& anchor);

    // Takes the size of `frame` and places the panel under the anchor, in whole pixels.
    void setFrame(const QRectF& frame);
    // The frame the panel shows, where it really is on screen.
    QRectF frame() const;
    // The frame's area inside the window, in the window's own whole pixels.
    QRect frameArea() const { return m_frameArea; }

    // The size of the window: the largest frame it will be given (a larger frame grows the window).
    void setMaximumFrameSize(const QSizeF& size);
    // The widget that fills the frame; the panel takes it over.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return m_content; }
    // Lays out and draws the frame's area now.
    void paintFrame();
    // With an anchor, `frame` moved so that it hangs from it; without one, unchanged.
    QRectF anchoredFrame(const QRectF& frame) const;

    // With a compositor the panel is translucent with smooth edges; without one its outline is a mask.
    void setCompositing(bool compositing);
    bool isCompositing() const { return m_compositing; }

    // Sets the window's input region (where it takes the pointer), in its own coordinates; absent, the
    // window takes the pointer wherever its shape lets it. With a compositor the shape is the frame's whole
    // rectangle, and the input region keeps the pointer off its cut-off corners, which show nothing.
    std::function<void(QWindow& window, const QRegion& region)> setInputRegion;
    // Called after each change of the window's shape while a compositor runs, to make sure it shows the new
    // shape (some read a window's shape anew only when the window is configured); absent: nothing.
    std::function<void(QWindow& window)> announceShape;

    // Shown again, the window maps fully transparent and taking no pointer, and turns opaque and takes the
    // pointer only once it has drawn its first frame and its shape has been set anew while mapped: a
    // compositor may keep the shape the window had when it was last mapped and would show its new pixels
    // through that old outline.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the window belongs, in Qt's whole-pixel coordinates, for the frame area `area` there.
    QRect windowGeometryFor(const QRect& area) const;
    void restoreAnchor();
    // The frame's area, or the whole window before it has a frame; and the outline filling it.
    QRect frameOrWindow() const;
    QRegion outline() const;
    void updateMask();
    void updateInputRegion();
    void reveal();

    std::optional<QRectF> m_notchAnchor;
    QSize m_maximumFrameSize;
    QRect m_frameArea;  // in the window
    QPointer<QWidget> m_content;
    bool m_isRestoringAnchor = false;
    bool m_compositing = false;
    bool m_isRevealing = false;  // mapped, its first frame not yet shown
};

}  // namespace corvalume
