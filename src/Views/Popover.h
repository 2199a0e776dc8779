#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace corvalume {

class AutoCollapseGuard;
class CaptureStore;
class GlobalInputMonitor;

// A small floating window that opens beside an anchor widget (below it, pointing at it; above when the
// screen has no room below) and closes on Escape or on a press outside it. It never grabs the pointer or
// the keyboard, so the global shortcuts keep working while it is open (a Qt::Popup would grab both):
// presses in the application's own windows are seen through an application event filter, presses
// anywhere else on the desktop through the session's input monitor it is given, and a popover that was
// given the keyboard closes when it loses it. A press on the anchor itself is left to the anchor, so its
// button can toggle the popover. Emits closed() however it closes.
class Popover final : public QWidget {
    Q_OBJECT

public:
    enum class Edge { below, above };

    explicit Popover(QWidget* parent = nullptr);
    ~Popover() override;

    // The content, owned by the popover and laid out inside its frame; replaces any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // While shown, holds an auto-collapse protection in `store` (null: none).
    void setProtection(CaptureStore* store);
    // While shown, watches the presses of the whole desktop through `monitor`, which the popover owns;
    // null: only this application's own presses close it.
    void setPressWatch(std::unique_ptr<GlobalInputMonitor> monitor);
    // Whether opening gives the popover the keyboard (for content that needs keys). Default false: the
    // window that has the keyboard keeps it, and Escape still reaches the popover through the filter.
    void setTakesKeyboard(bool takesKeyboard) { m_takesKeyboard = takesKeyboard; }

    void open(QWidget* anchor);
    // Opens beside a rectangle in Qt global coordinates, kept within `screen` (global coordinates).
    void open(const QRect& anchor, const QRect& screen);
    Edge edge() const { return m_edge; }

    // Where a popover of `size` goes for an anchor on a screen (all in global coordinates): centred under
    // the anchor `gap` below it, or above it when there is no room below, shifted to stay `margin` inside
    // the screen.
    static QRect placement(const QRect& anchor, const QSize& size, const QRect& screen, Edge* edge = nullptr);

    static constexpr int arrowWidth = 16;
    static constexpr int arrowHeight = 7;
    static constexpr int gap = 2;
    static constexpr int screenMargin = 8;
    static constexpr qreal cornerRadius = 10;

Q_SIGNALS:
    void closed();

protected:
    // ^QWidget
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A press anywhere on the desktop, in Qt global coordinates: closes the popover when it is outside it
    // and outside the anchor.
    void handleGlobalPress(const QPoint& globalPosition);
    bool isInside(const QPoint& globalPosition) const;
    bool isOnAnchor(const QPoint& globalPosition) const;
    void startPressWatch();
    void stopPressWatch();
    void updateMargins();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    QRect m_anchorRect;
    Edge m_edge = Edge::below;
    std::unique_ptr<AutoCollapseGuard> m_guard;
    std::unique_ptr<GlobalInputMonitor> m_pressWatch;
    bool m_watchingPresses = false;
    bool m_takesKeyboard = false;
    bool m_filtering = false;
};

}  // namespace corvalume
