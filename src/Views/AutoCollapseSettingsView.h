#pragma once

#include "Views/SettingsControls.h"

namespace corvalume {

class CaptureStore;

// The first settings panel: collapse when away, and how long to wait first (2, 3, 5 or 10 seconds).
class AutoCollapseSettingsView final : public SettingsPanelFrame {
    Q_OBJECT

public:
    explicit AutoCollapseSettingsView(CaptureStore& store, QWidget* parent = nullptr);

private:
    void refresh();

    CaptureStore& m_store;
    SegmentedControl* m_delay;
};

}  // namespace corvalume
