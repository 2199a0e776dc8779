#include "Windows/CaptureCardPanel.h"

#include "Windows/PanelEscape.h"

#include <QKeyEvent>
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
    // The two are placed by hand. A layout would give the window its contents' minimum size, the live card's
    // whole size, and the X window of a flight would stay that large while the card shrinks into its slot.
    m_live->setParent(this);
    m_live->move(0, 0);
    m_transition->setParent(this);
    showLive();
    resize(m_live->size());
    create();
    windowHandle()->installEventFilter(this);
}

void CaptureCardPanel::showLive()
{
    m_transition->hide();
    m_live->show();
}

void CaptureCardPanel::showTransition()
{
    m_transition->setGeometry(rect());
    m_transition->show();
    m_live->hide();
}

bool CaptureCardPanel::isShowingLive() const
{
    return !m_live->isHidden();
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

void CaptureCardPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_transition->setGeometry(rect());
}

bool CaptureCardPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A click gives the card the keyboard, so Escape reaches it; showing it never does.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && !m_ignoresMouse)
        activateWindow();
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvalume
