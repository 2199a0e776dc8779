#pragma once

#include "Views/SettingsControls.h"

namespace corvalume {

class CaptureStore;

// The "Multi-shot context" panel: compact or full context for batch copies, with the chosen style
// explained below.
class BatchCopySettingsView final : public SettingsPanelFrame {
    Q_OBJECT

public:
    explicit BatchCopySettingsView(CaptureStore& store, QWidget* parent = nullptr);

private:
    void refresh();

    CaptureStore& m_store;
    SegmentedControl* m_style;
    SettingsControls::WrappingLabel* m_help;
};

}  // namespace corvalume
