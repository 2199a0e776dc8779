#pragma once

#include <QObject>
#include <QRectF>

#include <optional>

namespace corvalume {

// The window that carries the shelf's thumbnails (the notch panel), as the hover preview sees it: its
// frame and its screen's usable area in the layout space (origin bottom-left, y up), whether it is on
// screen, and what happens to it. Main thread only.
class ShotHoverWindow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The window's frame: what the hover checks stay valid against while a preview is due or shown.
    virtual QRectF frame() const = 0;
    // What the window shows of itself, where the preview hangs from; a window that keeps a larger frame
    // than it shows (the notch panel springs open inside its largest size) answers less than frame().
    virtual QRectF shownFrame() const { return frame(); }
    // Mapped and at least partly visible.
    virtual bool isVisible() const = 0;
    // The usable area of the window's screen; none when the window is on no screen.
    virtual std::optional<QRectF> screenArea() const = 0;

Q_SIGNALS:
    void moved();
    void resized();
    void closing();
    // It was hidden, uncovered or covered; read isVisible().
    void visibilityChanged();
};

}  // namespace corvalume
