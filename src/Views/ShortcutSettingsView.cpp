/*
 * Builds the capture-shortcuts section and keeps it in step with the CaptureStore. The both-Shift
 * switch and its note follow the store through refreshBothShift; the recorder, the Reset button
 * and the feedback line follow it through refresh. The recorder's callbacks write the recording
 * flag and each recorded shortcut into the store, and keep only the invalid-chord message here.
 * The store's change signals call refresh or recordingChanged. recordingChanged lets the store end
 * a recording from outside, and the destructor gives the keyboard back when the view goes away
 * mid-recording.
 */
#include "Views/ShortcutSettingsView.h"

#include "Stores/CaptureStore.h"
#include "Views/CaptureViewParts.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SafeText.h"
#include "Views/SettingsPageContent.h"
#include "Views/ShortcutRecorderButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

using SettingsControls::WrappingLabel;

// The plain "Reset" button: 11-pixel medium label at 70 %, 32 high, subtle fill with radius 7; Tab
// reaches it.
class ResetButton final : public QAbstractButton {
public:
    explicit ResetButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(u"Reset"_s);
        setFont(Fonts::system(11, QFont::Medium));
        // TabFocus lets Tab reach the button while a click does not take focus.
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 20, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity covers the fill, the text and the ring: 0.4 when disabled, 0.7 while
        // pressed.
        if (!isEnabled())
            painter.setOpacity(0.4);
        else if (isDown())
            painter.setOpacity(0.7);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, NotchStyle::subtle());
        painter.setPen(NotchStyle::white(0.7));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus())
            NotchStyle::paintFocusRing(painter, QRectF(rect()), 7);
    }
    // The whole rectangle, rounded corners included, takes the press.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace

ShortcutSettingsView::ShortcutSettingsView(CaptureStore& store, QWidget* parent)
    : SettingsPanelFrame(6, parent), m_store(store)
{
    setObjectName(u"settings.shortcuts"_s);
    setAccessibleName(u"Capture shortcuts"_s);
    QVBoxLayout* rows = column();

    rows->addWidget(new WrappingLabel(u"Capture shortcuts"_s, Fonts::system(12, QFont::DemiBold), Qt::white, this));

    // switchRow binds the switch to the store's getter, setter and change signal.
    auto* bothShift = SettingsControls::switchRow(
        m_store, {&CaptureStore::bothShiftEnabled, &CaptureStore::setBothShiftEnabled, &CaptureStore::bothShiftEnabledChanged},
        u"Shift + Shift to capture"_s, Fonts::system(11), QString(), this);
    bothShift->setObjectName(u"settings.shortcuts.bothShift"_s);
    rows->addWidget(bothShift);
    // Kept so that refreshBothShift can override the switch's state.
    m_bothShift = bothShift;

    m_bothShiftNote = new WrappingLabel(QString(), Fonts::system(10), NotchStyle::white(0.45), this);
    m_bothShiftNote->setObjectName(u"settings.shortcuts.bothShiftNote"_s);
    rows->addWidget(m_bothShiftNote);
    // After the switch's own binding, so that a chord the display cannot watch shows off whatever the
    // preference holds.
    for (auto signal : {&CaptureStore::bothShiftEnabledChanged, &CaptureStore::bothShiftUnavailableReasonChanged})
        connect(&m_store, signal, this, &ShortcutSettingsView::refreshBothShift);
    // Sets the initial enabled state and note before any signal arrives.
    refreshBothShift();

    rows->addSpacing(2);
    rows->addWidget(new parts::Divider(this));
    rows->addSpacing(2);

    rows->addWidget(
        new WrappingLabel(u"Alternative shortcut"_s, Fonts::system(10, QFont::Medium), NotchStyle::white(0.6), this));

    auto* recorderRow = new QHBoxLayout();
    recorderRow->setSpacing(8);
    m_recorder = new ShortcutRecorderButton(this);
    m_recorder->setObjectName(u"settings.shortcuts.recorder"_s);
    m_recorder->setKeyboardLayout(m_store.keyboardLayout());
    recorderRow->addWidget(m_recorder, 1);
    m_reset = new ResetButton(this);
    m_reset->setObjectName(u"settings.shortcuts.reset"_s);
    m_reset->setAccessibleName(u"Reset capture shortcut"_s);
    SafeText::setToolTip(*m_reset, SettingsPageContent::resetToolTip());
    recorderRow->addWidget(m_reset);
    rows->addLayout(recorderRow);
    connect(m_reset, &QAbstractButton::clicked, this, &ShortcutSettingsView::reset);

    m_feedback = new WrappingLabel(QString(), Fonts::system(10), NotchStyle::white(0.5), this);
    m_feedback->setObjectName(u"settings.shortcuts.feedback"_s);
    m_feedback->setLineSpacing(2);
    m_feedback->setMinimumTextHeight(14);
    rows->addWidget(m_feedback);

    m_recorder->onRecordingChange = [this](bool recording) { m_store.setRecordingShortcut(recording); };
    // The store does not hold the message, so it is kept here and refresh folds it into the
    // feedback line.
    m_recorder->onValidationChange = [this](const std::optional<QString>& message) {
        m_validationMessage = message;
        refresh();
    };
    m_recorder->onRecord = [this](const CaptureShortcut& shortcut) { m_store.setCaptureShortcut(shortcut); };

    // Seeded from the store, so the first recordingChanged knows whether a recording was under
    // way.
    m_wasRecording = m_store.isRecordingShortcut();
    connect(&m_store, &CaptureStore::isRecordingShortcutChanged, this, &ShortcutSettingsView::recordingChanged);
    for (auto signal : {&CaptureStore::captureShortcutChanged, &CaptureStore::shortcutErrorChanged,
                        &CaptureStore::shortcutAvailableChanged})
        connect(&m_store, signal, this, &ShortcutSettingsView::refresh);
    // Fills the recorder, the Reset state and the feedback before any store signal arrives.
    refresh();
}

ShortcutSettingsView::~ShortcutSettingsView()
{
    // Going away mid-recording: the keyboard is given back now, the store's flag on the next turn, outside
    // whatever removes this view.
    if (!m_recorder->isRecording())
        return;
    // With the callback gone and notify false, ending the recording cannot reach back into this
    // view while it is being destroyed.
    m_recorder->onRecordingChange = nullptr;
    m_recorder->endRecording(false, true);
    // The queued call runs with the store as context. The QPointer check makes it do nothing if
    // the store is gone by then.
    QMetaObject::invokeMethod(&m_store, [store = QPointer<CaptureStore>(&m_store)] {
        if (store)
            store->setRecordingShortcut(false);
    }, Qt::QueuedConnection);
}

void ShortcutSettingsView::recordingChanged()
{
    const bool recording = m_store.isRecordingShortcut();
    // For example, if the flag drops while the button records, the button stops without calling
    // back and the message is cleared. If the flag was already false, the message stays.
    if (!recording) {
        // The owner ended it (a collapse, Reset, the store stopping): the keyboard goes back, no callback.
        m_recorder->endRecording(false, true);
        if (m_wasRecording)
            m_validationMessage.reset();
    }
    m_wasRecording = recording;
    refresh();
}

void ShortcutSettingsView::reset()
{
    // Any recording ends through the store's flag before the shortcut changes. The message is
    // cleared here because recordingChanged clears it only after a recording it saw.
    m_store.setRecordingShortcut(false);
    m_validationMessage.reset();
    m_store.resetCaptureShortcut();
    refresh();
}

void ShortcutSettingsView::refreshBothShift()
{
    const QString& reason = m_store.bothShiftUnavailableReason();
    // An empty reason means the chord can be watched, and the switch shows the preference. Any
    // reason disables the switch, shows it off whatever the preference holds, and puts the note's
    // text in its accessible description.
    m_bothShift->setEnabled(reason.isEmpty());
    m_bothShift->setChecked(reason.isEmpty() && m_store.bothShiftEnabled());
    const SettingsPageContent::ShortcutFeedback note = SettingsPageContent::bothShiftNote(reason);
    m_bothShiftNote->setText(note.text);
    m_bothShiftNote->setColour(note.hasError ? SettingsPageContent::feedbackColour(true) : NotchStyle::white(0.45));
    m_bothShift->setAccessibleDescription(reason.isEmpty() ? QString() : note.text);
}

void ShortcutSettingsView::refresh()
{
    const bool recording = m_store.isRecordingShortcut();
    m_recorder->setShortcut(m_store.captureShortcut());
    // Reset's state depends on whether the shortcut is already the default and whether a recording
    // is under way.
    m_reset->setEnabled(SettingsPageContent::resetEnabled(
        m_store.captureShortcut() == CaptureShortcut::defaultShortcut(), recording));
    const SettingsPageContent::ShortcutFeedback feedback = SettingsPageContent::shortcutFeedback(
        m_validationMessage, recording, m_store.shortcutError(), m_store.shortcutAvailable());
    m_feedback->setText(feedback.text);
    m_feedback->setColour(SettingsPageContent::feedbackColour(feedback.hasError));
}

}  // namespace corvalume
