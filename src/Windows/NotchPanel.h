#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalume {

// The borderless window around the notch: override-redirect (above full-screen windows, on every
// workspace, no taskbar entry, placed exactly), never activated when shown, and hanging from its notch
// anchor whatever frame it is given: only its size is free. Frames are in the bottom-left, y-up space.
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
    QRectF frame() const;
    // With an anchor, `frame` moved so that it hangs from it; without one, unchanged.
    QRectF anchoredFrame(const QRectF& frame) const;

    // With a compositor the panel is translucent with smooth edges; without one its outline is a mask.
    void setCompositing(bool compositing);
    bool isCompositing() const { return m_compositing; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restoreAnchor();
    void updateMask();

    std::optional<QRectF> m_notchAnchor;
    bool m_isRestoringAnchor = false;
    bool m_compositing = false;
};

}  // namespace corvalume
