#pragma once

#include "Views/SettingsControls.h"

namespace corvalume {

class CaptureStore;

// The "Capture & copy" panel: four switches for what follows a capture and a copy.
class CaptureBehaviorSettingsView final : public SettingsPanelFrame {
    Q_OBJECT

public:
    explicit CaptureBehaviorSettingsView(CaptureStore& store, QWidget* parent = nullptr);
};

}  // namespace corvalume
