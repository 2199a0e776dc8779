#pragma once

#include "Views/SettingsControls.h"

#include <QPointer>

#include <optional>

class QAbstractButton;

namespace corvalume {

class AccentCheckBox;
class CaptureStore;
class ShortcutRecorderButton;

// The "Capture shortcuts" section: the both-Shift switch, the recorder of the alternative shortcut with
// its Reset button, and one line of feedback. It keeps only the recorder's invalid-chord message; the
// shortcut, its state and the recording flag are the store's.
class ShortcutSettingsView final : public SettingsPanelFrame {
    Q_OBJECT

public:
    explicit ShortcutSettingsView(CaptureStore& store, QWidget* parent = nullptr);
    ~ShortcutSettingsView() override;

    ShortcutRecorderButton* recorder() const { return m_recorder; }
    const std::optional<QString>& validationMessage() const { return m_validationMessage; }

private:
    void refresh();
    void refreshBothShift();
    void recordingChanged();
    void reset();

    CaptureStore& m_store;
    ShortcutRecorderButton* m_recorder;
    QAbstractButton* m_reset;
    SettingsControls::WrappingLabel* m_feedback;
    AccentCheckBox* m_bothShift = nullptr;
    SettingsControls::WrappingLabel* m_bothShiftNote = nullptr;
    std::optional<QString> m_validationMessage;
    bool m_wasRecording = false;
};

}  // namespace corvalume
