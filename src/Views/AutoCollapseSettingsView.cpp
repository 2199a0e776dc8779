/*
 * Shows auto-collapse settings: a switch bound to the store's enabled flag, and a segmented
 * control offering the delays from SettingsPageContent. A choice the user makes is written to the
 * store. The store's change signals then call refresh, which sets the controls from the store, so
 * the controls always show the store's current values and never a state of their own.
 */
#include "Views/AutoCollapseSettingsView.h"

#include "Stores/CaptureStore.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SettingsPageContent.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

AutoCollapseSettingsView::AutoCollapseSettingsView(CaptureStore& store, QWidget* parent)
    : SettingsPanelFrame(9, parent), m_store(store)
{
    setObjectName(u"settings.autoCollapse"_s);
    auto* enabled = SettingsControls::switchRow(m_store,
                                                {&CaptureStore::autoCollapseEnabled, &CaptureStore::setAutoCollapseEnabled,
                                                 &CaptureStore::autoCollapseEnabledChanged},
                                                u"Collapse when away"_s, Fonts::system(11, QFont::Medium),
                                                u"Tuck away when you leave. Returning resets the timer."_s, this);
    enabled->setObjectName(u"settings.autoCollapse.enabled"_s);
    enabled->setAccessibleDescription(
        u"Automatically collapse after moving away. Stays open while you interact or a capture arrives."_s);
    column()->addWidget(enabled);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(new SettingsControls::WrappingLabel(u"Wait"_s, Fonts::system(10), NotchStyle::white(0.55), this),
                   0, Qt::AlignVCenter);
    QStringList labels;
    // The labels follow the order of delayChoices, so segment i stands for delayChoices[i].
    for (int seconds : SettingsPageContent::delayChoices)
        labels << SettingsPageContent::delayLabel(seconds);
    m_delay = new SegmentedControl(labels, this);
    m_delay->setObjectName(u"settings.autoCollapse.delay"_s);
    m_delay->setAccessibleName(u"Auto-collapse delay"_s);
    row->addWidget(m_delay, 1);
    column()->addLayout(row);
    // The activated index goes back through the same list to give the delay in seconds.
    connect(m_delay, &SegmentedControl::activated, this,
            [this](int index) { m_store.setAutoCollapseDelay(double(SettingsPageContent::delayChoices[index])); });

    // Both settings feed refresh, and it also runs once below so the controls start from the
    // store's current values.
    connect(&m_store, &CaptureStore::autoCollapseEnabledChanged, this, &AutoCollapseSettingsView::refresh);
    connect(&m_store, &CaptureStore::autoCollapseDelayChanged, this, &AutoCollapseSettingsView::refresh);
    refresh();
}

void AutoCollapseSettingsView::refresh()
{
    // While auto-collapse is off the delay stays visible but cannot be chosen.
    m_delay->setEnabled(m_store.autoCollapseEnabled());
    m_delay->setSelectedIndex(SettingsPageContent::selectedDelayIndex(m_store.autoCollapseDelay()));
    // The value text assistive tools read is derived from the stored delay, not from the segment
    // label.
    m_delay->setAccessibleValue(SettingsPageContent::delayAccessibleValue(m_store.autoCollapseDelay()));
}

}  // namespace corvalume
