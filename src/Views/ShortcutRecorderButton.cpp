/*
 * Runs a button that, once clicked, records the next key chord. beginRecording takes focus, grabs
 * the keyboard and installs an application-wide event filter; endRecording undoes each of these
 * and tells the owner. While recording, each key press goes through ShortcutRecorderKeys::decide,
 * and handleRecordingKey carries out the chosen step through the onValidationChange, onRecord and
 * onRecordingChange callbacks. Any callback may end the recording or destroy the button, so each
 * step after one first checks a QPointer to the button. Window deactivation, reparenting, focus
 * loss other than to a popup, hiding, destruction and outside clicks all end a recording.
 */
#include "Views/ShortcutRecorderButton.h"

#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SafeText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace corvalume {

ShortcutRecorderButton::ShortcutRecorderButton(QWidget* parent)
    : QAbstractButton(parent), AccessibleControl(this, AccessibleRole::button)
{
    // StrongFocus lets both Tab and clicks give the button focus. The fixed height is the same
    // height constant that both size hints return.
    setFocusPolicy(Qt::StrongFocus);
    setFont(Fonts::monospaced(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    connect(this, &QAbstractButton::clicked, this, &ShortcutRecorderButton::toggleRecording);
    updateAppearance();
}

ShortcutRecorderButton::~ShortcutRecorderButton()
{
    // Never leave the keyboard held by a button that is gone.
    if (m_recording) {
        m_recording = false;
        releaseKeyboard();
    }
    // Whether the filter is installed is tracked apart from m_recording, because beginRecording
    // sets the two at different points and can return between them.
    if (m_watchingClicks)
        qApp->removeEventFilter(this);
}

void ShortcutRecorderButton::setShortcut(const CaptureShortcut& shortcut)
{
    m_shortcut = shortcut;
    updateAppearance();
}

void ShortcutRecorderButton::setKeyboardLayout(const KeyboardLayout* layout)
{
    m_layout = layout;
    updateAppearance();
}

void ShortcutRecorderButton::toggleRecording()
{
    // A click during a recording ends it with notification and gives up focus.
    if (m_recording)
        endRecording(true, true);
    else
        beginRecording();
}

void ShortcutRecorderButton::beginRecording()
{
    // Only a visible, enabled button that is not already recording can start.
    if (m_recording || !isEnabled() || !isVisible())
        return;
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
    // If focus did not land on this button, recording does not start. This keeps the focusOutEvent
    // exit meaningful for every recording.
    if (window()->focusWidget() != this)
        return;

    m_recording = true;
    // Any old invalid-chord message is cleared before the owner hears that recording began.
    if (onValidationChange)
        onValidationChange(std::nullopt);
    updateAppearance();
    QPointer<ShortcutRecorderButton> self(this);
    if (onRecordingChange)
        onRecordingChange(true);
    // The callback may have ended the recording or destroyed the button. The keyboard is grabbed
    // only if both survive.
    if (!self || !m_recording)
        return;
    // The grab sends every key here. The application filter sees mouse presses on every widget, so
    // eventFilter can end the recording on an outside click.
    grabKeyboard();
    qApp->installEventFilter(this);
    m_watchingClicks = true;
}

void ShortcutRecorderButton::endRecording(bool notify, bool relinquishFocus)
{
    // Repeated calls do nothing, for example focusOutEvent after hideEvent has already ended the
    // recording.
    if (!m_recording)
        return;
    // The flag is cleared before the release and the callbacks, so a re-entrant call returns at
    // the check above.
    m_recording = false;
    releaseKeyboard();
    if (m_watchingClicks) {
        qApp->removeEventFilter(this);
        m_watchingClicks = false;
    }
    updateAppearance();
    QPointer<ShortcutRecorderButton> self(this);
    if (notify && onRecordingChange)
        onRecordingChange(false);
    // Focus is cleared only if the button survived the callback and still holds its window's
    // focus. Tab passes false so that focusNextPrevChild can move the focus itself.
    if (self && relinquishFocus && window()->focusWidget() == this)
        clearFocus();
}

bool ShortcutRecorderButton::handleRecordingKey(QKeyEvent* event)
{
    using namespace ShortcutRecorderKeys;
    // Every key passes through decide, even when not recording. In that case decide returns
    // passOn, and the caller lets QAbstractButton handle the key, so Space still clicks the button
    // and so starts a recording.
    const Decision decision = decide(m_recording, keyPress(*event, m_lookup));
    if (decision.step == Step::passOn)
        return false;
    event->accept();
    // Each callback below may destroy the button, so each later step checks self first.
    QPointer<ShortcutRecorderButton> self(this);
    switch (decision.step) {
    case Step::passOn:
    case Step::swallow:
        break;
    case Step::cancel:
        if (onValidationChange)
            onValidationChange(std::nullopt);
        if (self)
            endRecording(true, true);
        break;
    case Step::focusNext:
    case Step::focusPrevious:
        if (onValidationChange)
            onValidationChange(std::nullopt);
        // The recording ends without clearing focus. Focus then moves to the next or previous
        // widget in the chain, as Tab would move it.
        if (self)
            endRecording(true, false);
        if (self)
            focusNextPrevChild(decision.step == Step::focusNext);
        break;
    case Step::explainInvalid:
        // Only the message changes. The recording goes on and waits for another chord.
        if (onValidationChange)
            onValidationChange(invalidChordMessage());
        break;
    case Step::record:
        if (onValidationChange)
            onValidationChange(std::nullopt);
        // onRecord runs while m_recording is still true; the recording ends only afterwards.
        if (self && onRecord)
            onRecord(*decision.shortcut);
        if (self)
            endRecording(true, true);
        break;
    }
    return true;
}

void ShortcutRecorderButton::updateAppearance()
{
    // The text, accessible strings and tooltip all come from one Appearance, built from the
    // recording flag and the shortcut's name under m_layout.
    const ShortcutRecorderKeys::Appearance look = ShortcutRecorderKeys::appearance(m_recording, m_shortcut.displayString(m_layout));
    setText(look.title);
    setAccessibleName(look.accessibleName);
    setAccessibleDescription(look.accessibleHelp);
    setAccessibleValue(look.accessibleValue);
    SafeText::setToolTip(*this, look.toolTip);
    update();
}

QSize ShortcutRecorderButton::sizeHint() const
{
    // The text's width plus 24. For example, a title 100 pixels wide asks for 124 by height.
    return {fontMetrics().horizontalAdvance(text()) + 24, height};
}

QSize ShortcutRecorderButton::minimumSizeHint() const
{
    return {40, height};
}

void ShortcutRecorderButton::paintEvent(QPaintEvent*)
{
    // Only the colours are taken from this Appearance. text() already holds the title that
    // updateAppearance set.
    const ShortcutRecorderKeys::Appearance look = ShortcutRecorderKeys::appearance(m_recording, text());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so its outer half is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    painter.fillPath(shape, look.background);
    painter.setPen(QPen(look.border, 1));
    painter.drawPath(shape);
    // No focus ring is drawn while recording, because the accent border already marks that state.
    if (hasFocus() && !m_recording)
        NotchStyle::paintFocusRing(painter, QRectF(rect()), 7);
    painter.setFont(font());
    painter.setPen(isDown() ? QColor::fromRgbF(1, 1, 1, 0.7f) : QColor(Qt::white));
    // The text is elided to width - 12 to match the 6-pixel side margins of the text rectangle.
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 12));
}

bool ShortcutRecorderButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Before QWidget's own Tab handling, which would move the focus without ending the recording.
        if (m_recording && handleRecordingKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::ShortcutOverride:
        // A recording button takes every chord before it can act as a shortcut elsewhere.
        if (m_recording) {
            event->accept();
            return true;
        }
        break;
    case QEvent::WindowDeactivate:
    // Losing activation or moving to another parent ends a recording and gives the keyboard back.
    case QEvent::ParentAboutToChange:
        endRecording(true, true);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ShortcutRecorderButton::keyPressEvent(QKeyEvent* event)
{
    // This false return comes only when not recording, since decide passes on every key then.
    if (handleRecordingKey(event))
        return;
    QAbstractButton::keyPressEvent(event);
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent* event)
{
    // A popup taking focus, such as a context menu, leaves the recording going. Any other focus
    // loss ends it, without clearing focus, which has already gone.
    if (event->reason() != Qt::PopupFocusReason)
        endRecording(true, false);
    QAbstractButton::focusOutEvent(event);
}

void ShortcutRecorderButton::hideEvent(QHideEvent* event)
{
    endRecording(true, true);
    QAbstractButton::hideEvent(event);
}

bool ShortcutRecorderButton::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_recording && watched->isWidgetType()
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* target = static_cast<QWidget*>(watched);
        // The click is inside only if it is in this button's window and, mapped from global
        // coordinates, within its rect. A press on the button itself counts as inside and reaches
        // it, and the resulting clicked signal ends the recording through toggleRecording.
        const bool inside = target->window() == window()
            && rect().contains(mapFromGlobal(mouse->globalPosition().toPoint()));
        // The click goes on to its target either way.
        if (!inside)
            endRecording(true, true);
    }
    return QAbstractButton::eventFilter(watched, event);
}

}  // namespace corvalume
