#pragma once

#include "Views/SettingsControls.h"

#include <array>

namespace corvalume {

class CaptureStore;

// The "Capture & copy" panel: four switches for what follows a capture and a copy.
class CaptureBehaviorSettingsView final : public SettingsPanelFrame {
    Q_OBJECT

public:
    explicit CaptureBehaviorSettingsView(CaptureStore& store, QWidget* parent = nullptr);

private:
    // One row: the checkbox with its title over its wrapping detail.
    AccentCheckBox* settingToggle(const QString& title, const QString& detail, bool (CaptureStore::*read)() const,
                                  void (CaptureStore::*write)(bool), void (CaptureStore::*changed)());

    CaptureStore& m_store;
};

}  // namespace corvalume
