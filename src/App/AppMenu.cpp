/*
 * Builds a title-only QMenu from appMenuItems, one action per item and a separator for each item
 * without a command. Each triggered action runs performAppMenuCommand with its command and the
 * store. sync rewrites titles, checks, enabled states and tool tips by position whenever the store
 * reports a relevant change and just before the menu opens. The event filter runs the shortcuts of
 * enabled rows while the menu has focus.
 */
#include "App/AppMenu.h"

#include "Stores/CaptureStore.h"
#include "Views/SafeText.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace corvalume {

AppMenu::AppMenu(CaptureStore& store, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_store(store), m_quit(std::move(quit)), m_menu(std::make_unique<QMenu>())
{
    m_menu->setTitle(QStringLiteral("Corvalume"));
    m_menu->setToolTipsVisible(true);
    // The actions are created once; sync later matches items to actions by index, so appMenuItems
    // must keep the same number and order of rows.
    for (const AppMenuItem& item : appMenuItems(appMenuState(store))) {
        if (!item.command) {
            m_actions.push_back(m_menu->addSeparator());
            continue;
        }
        QAction* action = m_menu->addAction(SafeText::menuText(item.title));
        action->setCheckable(item.checkable);
        action->setShortcut(item.shortcut);
        const AppMenuCommand command = *item.command;
        // The command is captured by value and the checked state comes from the action, so each
        // row runs its own command with its current check.
        connect(action, &QAction::triggered, this, [this, command](bool checked) {
            performAppMenuCommand(command, checked, m_store, m_quit);
        });
        m_actions.push_back(action);
    }

    connect(&store, &CaptureStore::captureHintsChanged, this, &AppMenu::sync);
    connect(&store, &CaptureStore::bothShiftEnabledChanged, this, &AppMenu::sync);
    connect(&store, &CaptureStore::bothShiftUnavailableReasonChanged, this, &AppMenu::sync);
    connect(&store, &CaptureStore::captureSoundEnabledChanged, this, &AppMenu::sync);
    connect(&store, &CaptureStore::capturesChanged, this, &AppMenu::sync);
    // Refreshing before the menu appears covers state changes that none of the connected store
    // signals report.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &AppMenu::sync);
    m_menu->installEventFilter(this);
    sync();
}

bool AppMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_menu.get() || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Qt's shortcuts do not reach the rows of a menu that no menu bar holds.
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* action : m_actions) {
        // Skips separators, disabled rows and rows without a shortcut, so a key only runs a row
        // that could be clicked.
        if (action->isSeparator() || !action->isEnabled() || action->shortcut().isEmpty()
            || action->shortcut() != pressed)
            continue;
        // The menu is hidden before the command runs.
        m_menu->hide();
        action->trigger();
        return true;
    }
    // Keys matching no row are filtered out as well.
    return false;
}

AppMenu::~AppMenu() = default;

void AppMenu::sync()
{
    const std::vector<AppMenuItem> items = appMenuItems(appMenuState(m_store));
    // Bounded by both sizes, so a changed item count cannot index past m_actions.
    for (std::size_t i = 0; i < items.size() && i < m_actions.size(); ++i) {
        QAction* action = m_actions[i];
        if (action->isSeparator())
            continue;
        SafeText::setMenuText(*action, items[i].title);
        action->setChecked(items[i].checked);
        action->setEnabled(items[i].enabled);
        // A tool tip is plain text; an empty one leaves Qt to show the title.
        action->setToolTip(items[i].toolTip.isEmpty() ? QString() : SafeText::toolTip(items[i].toolTip));
    }
}

}  // namespace corvalume
