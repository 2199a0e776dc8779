#pragma once

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace corvalume {

// The capture card's window: frameless and override-redirect (placed exactly, above full-screen windows,
// on every workspace, never activated on show), stacked above the notch panel by being raised after it.
// It holds two contents and shows one: the live card or the transition view. Escape, while the card has
// the keyboard (the user clicked it), calls onEscape and goes no further.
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedLayout* m_stack = nullptr;
    QWidget* m_live = nullptr;
    QWidget* m_transition = nullptr;
    bool m_ignoresMouse = false;
};

}  // namespace corvalume
