/*
 * Pops the application's menu at the pointer for context-menu requests from any widget of the
 * panel's window, unless the tray icon shows; until setPanelWindow is called, every event passes
 * on untouched.
 */
#include "App/PanelContextMenu.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

namespace corvalume {

PanelContextMenu::PanelContextMenu(QMenu& menu, std::function<bool()> trayShown, QObject* parent)
    : QObject(parent), m_menu(menu), m_trayShown(std::move(trayShown))
{
}

void PanelContextMenu::setPanelWindow(QWidget* window)
{
    m_panel = window;
}

bool PanelContextMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu || !m_panel || !watched->isWidgetType())
        return false;
    if (static_cast<QWidget*>(watched)->window() != m_panel || (m_trayShown && m_trayShown()))
        return false;
    m_menu.popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    // Accepted and filtered out, so the widget never sees the request.
    event->accept();
    return true;
}

}  // namespace corvalume
