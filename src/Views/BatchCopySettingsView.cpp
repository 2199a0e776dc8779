/*
 * Builds the multi-shot context settings panel: a heading, a segmented control with one label per
 * batch context style, a help label and a fixed note. Choosing a segment writes the style to the
 * store. The store's change signal drives refresh, which moves the selection and swaps the help
 * text, so both also follow changes made elsewhere.
 */
#include "Views/BatchCopySettingsView.h"

#include "Stores/CaptureStore.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

BatchCopySettingsView::BatchCopySettingsView(CaptureStore& store, QWidget* parent)
    : SettingsPanelFrame(8, parent), m_store(store)
{
    setObjectName(u"settings.batch"_s);
    using SettingsControls::WrappingLabel;
    column()->addWidget(new WrappingLabel(u"Multi-shot context"_s, Fonts::system(12, QFont::DemiBold), Qt::white, this));
    QStringList labels;
    for (BatchContextStyle style : allBatchContextStyles)
        labels << label(style);
    m_style = new SegmentedControl(labels, this);
    m_style->setObjectName(u"settings.batch.style"_s);
    m_style->setAccessibleName(u"Context included when copying multiple shots"_s);
    column()->addWidget(m_style);
    connect(m_style, &SegmentedControl::activated, this,
            [this](int index) { m_store.setBatchContextStyle(allBatchContextStyles[std::size_t(index)]); });
    m_help = new WrappingLabel(QString(), Fonts::system(10), NotchStyle::white(0.55), this);
    m_help->setObjectName(u"settings.batch.help"_s);
    column()->addWidget(m_help);
    column()->addWidget(new WrappingLabel(
        u"Review the copy from the shelf. Your original shots and exports stay unchanged."_s, Fonts::system(10),
        NotchStyle::white(0.4), this));
    connect(&m_store, &CaptureStore::batchContextStyleChanged, this, &BatchCopySettingsView::refresh);
    refresh();
}

void BatchCopySettingsView::refresh()
{
    const BatchContextStyle current = m_store.batchContextStyle();
    // Hard-codes compact at index 0 and any other style at 1. This agrees with the activated
    // handler only while allBatchContextStyles lists compact first.
    m_style->setSelectedIndex(current == BatchContextStyle::compact ? 0 : 1);
    m_help->setText(help(current));
}

}  // namespace corvalume
