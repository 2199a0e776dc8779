/*
 * Builds the capture and copy settings panel: a heading and four switch rows. Each row is bound to
 * a getter, a setter and a change signal of the store. Titles and details come from
 * SettingsPageContent::behaviorRows by index, and object names come from a parallel list. All
 * three lists must therefore keep the same order.
 */
#include "Views/CaptureBehaviorSettingsView.h"

#include "Stores/CaptureStore.h"
#include "Views/CaptureViewParts.h"
#include "Views/Fonts.h"
#include "Views/SettingsPageContent.h"

#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace corvalume {

CaptureBehaviorSettingsView::CaptureBehaviorSettingsView(CaptureStore& store, QWidget* parent)
    : SettingsPanelFrame(9, parent)
{
    setObjectName(u"settings.behavior"_s);
    column()->addWidget(new SettingsControls::WrappingLabel(u"Capture & copy"_s, Fonts::system(12, QFont::DemiBold),
                                                            Qt::white, this));
    const auto rows = SettingsPageContent::behaviorRows();
    using SettingsControls::StoreSwitch;
    // Each entry pairs a store getter, setter and change signal. switchRow receives the store so
    // it can bind its toggle to them.
    const std::array<StoreSwitch, 4> switches{
        StoreSwitch{&CaptureStore::autoCopyCapture, &CaptureStore::setAutoCopyCapture,
                    &CaptureStore::autoCopyCaptureChanged},
        StoreSwitch{&CaptureStore::pasteImageThenText, &CaptureStore::setPasteImageThenText,
                    &CaptureStore::pasteImageThenTextChanged},
        StoreSwitch{&CaptureStore::openShelfAfterCapture, &CaptureStore::setOpenShelfAfterCapture,
                    &CaptureStore::openShelfAfterCaptureChanged},
        StoreSwitch{&CaptureStore::collapseAfterCopy, &CaptureStore::setCollapseAfterCopy,
                    &CaptureStore::collapseAfterCopyChanged},
    };
    const std::array<QString, 4> names{u"autoCopyCapture"_s, u"pasteImageThenText"_s, u"openShelfAfterCapture"_s,
                                       u"collapseAfterCopy"_s};
    // Index i selects the same setting in switches, names and rows, so rows must hold at least
    // four entries.
    for (std::size_t i = 0; i < switches.size(); ++i) {
        AccentCheckBox* toggle =
            SettingsControls::switchRow(store, switches[i], rows[i].title, Fonts::system(11), rows[i].detail, this);
        toggle->setObjectName(u"settings.behavior."_s + names[i]);
        // Dividers go only between rows, so four switches get three dividers.
        if (i > 0)
            column()->addWidget(new parts::Divider(this));
        column()->addWidget(toggle);
    }
}

}  // namespace corvalume
