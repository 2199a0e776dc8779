#pragma once

#include <QWidget>

#include <functional>

namespace corvalume {

// The capture card's window: frameless and override-redirect (placed exactly, above full-screen windows,
// on every workspace, never activated on show), stacked above the notch panel by being raised after it.
// It holds two contents and shows one: the live card, at its own size, or the transition view, which fills
// the window at whatever size the card's motion gives it, from the captured window's down to a thumbnail's.
// Nothing bounds the window's size: no layout hands it its contents' minimum. Escape, while the card has the
// keyboard (the user clicked it), calls onEscape and goes no further.
class CaptureCardPanel final : public QWidget {
public:
    explicit CaptureCardPanel(QWidget* live, QWidget* transition);

    void showLive();
    void showTransition();
    bool isShowingLive() const;
    // Pointer input passes through the window while set.
    void setIgnoresMouse(bool ignores);
    bool ignoresMouse() const { return m_ignoresMouse; }

    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_live = nullptr;
    QWidget* m_transition = nullptr;
    bool m_ignoresMouse = false;
};

}  // namespace corvalume
