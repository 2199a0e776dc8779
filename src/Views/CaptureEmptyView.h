#pragma once

#include <QScrollArea>

class QAbstractButton;

namespace corvalume {

class AccentCheckBox;
class CaptureStore;
class CompactPermissionButton;
class SettingsSlider;
struct NotchViewEnvironment;
class ShortcutSettingsView;

namespace SettingsControls {
class WrappingLabel;
}

// The settings page: every preference in one scrolling column (auto-collapse, capture shortcuts,
// capture and copy behaviour, multi-shot context, sounds), then the permissions card and, when nothing
// can capture, a warning line. It keeps no state: it reads the store and writes through it.
class CaptureEmptyView final : public QScrollArea {
    Q_OBJECT

public:
    CaptureEmptyView(CaptureStore& store, const NotchViewEnvironment& environment, bool reviewingPermissions = true,
                     QWidget* parent = nullptr);

    ShortcutSettingsView* shortcutSection() const { return m_shortcuts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSoundBlock(const NotchViewEnvironment& environment);
    QWidget* makeIntroduction();
    QWidget* makePermissionCard();
    QWidget* makeFooter();
    void refreshSounds();
    void refreshPermissions();
    void refreshWarning();

    CaptureStore& m_store;
    ShortcutSettingsView* m_shortcuts = nullptr;
    AccentCheckBox* m_captureSound = nullptr;
    AccentCheckBox* m_copySound = nullptr;
    SettingsSlider* m_volume = nullptr;
    QWidget* m_percent = nullptr;
    SettingsControls::WrappingLabel* m_introduction = nullptr;
    SettingsControls::WrappingLabel* m_footer = nullptr;
    struct Row {
        QWidget* allowed = nullptr;
        CompactPermissionButton* enable = nullptr;
    };
    Row m_rows[2];
    CompactPermissionButton* m_reopen = nullptr;
    QWidget* m_warning = nullptr;
};

}  // namespace corvalume
