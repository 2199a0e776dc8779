#include "Views/CaptureBehaviorSettingsView.h"

#include "Stores/CaptureStore.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SettingsPageContent.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), NotchStyle::border()); }
};

}  // namespace

CaptureBehaviorSettingsView::CaptureBehaviorSettingsView(CaptureStore& store, QWidget* parent)
    : SettingsPanelFrame(9, parent), m_store(store)
{
    setObjectName(u"settings.behavior"_s);
    column()->addWidget(new SettingsControls::WrappingLabel(u"Capture & copy"_s, Fonts::system(12, QFont::DemiBold),
                                                            Qt::white, this));
    const auto rows = SettingsPageContent::behaviorRows();
    const std::array<AccentCheckBox*, 4> toggles{
        settingToggle(rows[0].title, rows[0].detail, &CaptureStore::autoCopyCapture, &CaptureStore::setAutoCopyCapture,
                      &CaptureStore::autoCopyCaptureChanged),
        settingToggle(rows[1].title, rows[1].detail, &CaptureStore::pasteImageThenText,
                      &CaptureStore::setPasteImageThenText, &CaptureStore::pasteImageThenTextChanged),
        settingToggle(rows[2].title, rows[2].detail, &CaptureStore::openShelfAfterCapture,
                      &CaptureStore::setOpenShelfAfterCapture, &CaptureStore::openShelfAfterCaptureChanged),
        settingToggle(rows[3].title, rows[3].detail, &CaptureStore::collapseAfterCopy,
                      &CaptureStore::setCollapseAfterCopy, &CaptureStore::collapseAfterCopyChanged),
    };
    const std::array<QString, 4> names{u"autoCopyCapture"_s, u"pasteImageThenText"_s, u"openShelfAfterCapture"_s,
                                       u"collapseAfterCopy"_s};
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        toggles[i]->setObjectName(u"settings.behavior."_s + names[i]);
        if (i > 0)
            column()->addWidget(new Hairline(this));
        column()->addWidget(toggles[i]);
    }
}

AccentCheckBox* CaptureBehaviorSettingsView::settingToggle(const QString& title, const QString& detail,
                                                           bool (CaptureStore::*read)() const,
                                                           void (CaptureStore::*write)(bool),
                                                           void (CaptureStore::*changed)())
{
    auto* toggle = new AccentCheckBox(title, Fonts::system(11), this);
    toggle->setDetail(detail, Fonts::system(10), SettingsControls::white(0.45));
    toggle->setAccessibleName(title);
    toggle->setAccessibleDescription(detail);
    toggle->setChecked((m_store.*read)());
    connect(toggle, &QAbstractButton::clicked, this, [this, write](bool on) { (m_store.*write)(on); });
    connect(&m_store, changed, toggle, [this, toggle, read] { toggle->setChecked((m_store.*read)()); });
    return toggle;
}

}  // namespace corvalume
