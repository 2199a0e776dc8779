#include "Windows/CaptureCardPanel.h"

#include "Windows/PanelEscape.h"

#include <QKeyEvent>
#include <QStackedLayout>
#include <QWindow>

namespace corvalume {

CaptureCardPanel::CaptureCardPanel(QWidget* live, QWidget* transition)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , m_live(live)
    , m_transition(transition)
{
    setWindowTitle(QStringLiteral("Corvalume capture preview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setStackingMode(QStackedLayout::StackOne);
    m_stack->addWidget(m_live);
    m_stack->addWidget(m_transition);
    resize(268, 218);
    create();
    windowHandle()->installEventFilter(this);
}

void CaptureCardPanel::showLive()
{
    m_stack->setCurrentWidget(m_live);
}

void CaptureCardPanel::showTransition()
{
    m_stack->setCurrentWidget(m_transition);
}

bool CaptureCardPanel::isShowingLive() const
{
    return m_stack->currentWidget() == m_live;
}

void CaptureCardPanel::setIgnoresMouse(bool ignores)
{
    m_ignoresMouse = ignores;
    windowHandle()->setFlag(Qt::WindowTransparentForInput, ignores);
}

void CaptureCardPanel::keyPressEvent(QKeyEvent* event)
{
    if (!takePanelEscape(*event, onEscape))
        QWidget::keyPressEvent(event);
}

bool CaptureCardPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A click gives the card the keyboard, so Escape reaches it; showing it never does.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && !m_ignoresMouse)
        activateWindow();
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvalume
