#pragma once

#include "Models/CaptureShortcut.h"
#include "Views/AccessibleControl.h"
#include "Views/ShortcutRecorderKeys.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace corvalume {

class KeyboardLayout;

// The button that shows the capture shortcut and, once clicked, records the next key chord. While it
// records it holds the keyboard (on X11 a keyboard grab, so keys reach it although the panel is not
// the focused window, and the capture hot key cannot fire); every way out of a recording gives the
// keyboard back: a chord, Escape, Tab, a click anywhere but on it, its window losing activation, the
// button losing focus, hiding or going away, and the owner ending it.
//
// It only records: a valid chord goes to onRecord, whoever owns the button registers and keeps it.
class ShortcutRecorderButton final : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    static constexpr int height = 32;

    explicit ShortcutRecorderButton(QWidget* parent = nullptr);
    ~ShortcutRecorderButton() override;

    // Told true when recording starts and false when it ends with notification.
    std::function<void(bool recording)> onRecordingChange;
    // Told the invalid-chord message, or nothing to clear it.
    std::function<void(const std::optional<QString>& message)> onValidationChange;
    // Told each valid chord, while the button still records.
    std::function<void(const CaptureShortcut&)> onRecord;
    // Where the X keycode of a press is turned into a key position; the fixed key table by default.
    void setKeycodeLookup(ShortcutRecorderKeys::KeycodeLookup lookup) { m_lookup = std::move(lookup); }

    bool isRecording() const { return m_recording; }
    const CaptureShortcut& shortcut() const { return m_shortcut; }
    void setShortcut(const CaptureShortcut& shortcut);
    // The layout the shortcut's key is named from (none: the US names); it must outlive the button.
    void setKeyboardLayout(const KeyboardLayout* layout);

    void toggleRecording();
    void beginRecording();
    void endRecording(bool notify = true, bool relinquishFocus = true);

    // ^QWidget
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // ^QAbstractButton
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Applies a recording key; true when consumed.
    bool handleRecordingKey(QKeyEvent* event);
    void updateAppearance();

    bool m_recording = false;
    CaptureShortcut m_shortcut = CaptureShortcut::defaultShortcut();
    const KeyboardLayout* m_layout = nullptr;
    ShortcutRecorderKeys::KeycodeLookup m_lookup = ShortcutRecorderKeys::tableKeyCode;
    bool m_watchingClicks = false;
};

}  // namespace corvalume
