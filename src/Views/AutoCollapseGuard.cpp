/*
 * Holds one auto-collapse protection in the store while shown and gives it back when hidden or
 * destroyed, driven either by direct calls or by the watched widget's events.
 */
#include "Views/AutoCollapseGuard.h"

#include "Stores/CaptureStore.h"

#include <QEvent>
#include <QWidget>

namespace corvalume {

AutoCollapseGuard::AutoCollapseGuard(CaptureStore& store, QObject* parent) : QObject(parent), m_store(&store)
{
}

// As the widget's child, the guard is destroyed with it, and its destructor then gives the
// protection back.
AutoCollapseGuard::AutoCollapseGuard(CaptureStore& store, QWidget* widget) : QObject(widget), m_store(&store)
{
    widget->installEventFilter(this);
    if (widget->isVisible())
        show();
}

AutoCollapseGuard::~AutoCollapseGuard()
{
    if (m_shown)
        hide();
}

void AutoCollapseGuard::show()
{
    m_shown = true;
    // Once the store is gone, the QPointer is null and only the flag changes.
    if (m_store)
        m_store->setAutoCollapseProtection(m_owner, true);
}

void AutoCollapseGuard::hide()
{
    m_shown = false;
    if (m_store)
        m_store->setAutoCollapseProtection(m_owner, false);
}

bool AutoCollapseGuard::eventFilter(QObject* watched, QEvent* event)
{
    // A Show while already shown adds the owner again, which the store counts once; a Hide removes
    // it only while shown.
    if (event->type() == QEvent::Show)
        show();
    else if (event->type() == QEvent::Hide && m_shown)
        hide();
    // Events are only watched and always passed on.
    return QObject::eventFilter(watched, event);
}

}  // namespace corvalume
