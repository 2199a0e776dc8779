#pragma once

#include "App/AppMenuModel.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace corvalume {

class CaptureStore;

// The application's menu as a QMenu: its rows come from appMenuItems() and follow the store whenever
// the title, a toggle or the shelf changes. The tray icon and the panel's right-click show this one menu.
class AppMenu final : public QObject {
    Q_OBJECT

public:
    // `quit` ends the application; the store must outlive the menu.
    AppMenu(CaptureStore& store, std::function<void()> quit, QObject* parent = nullptr);
    ~AppMenu() override;

    QMenu& menu() const { return *m_menu; }

protected:
    // An open menu holds the keyboard: a row's key (Ctrl+Q) pressed while it is open triggers the row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    CaptureStore& m_store;
    std::function<void()> m_quit;
    std::unique_ptr<QMenu> m_menu;
    std::vector<QAction*> m_actions;  // one per row, separators included; owned by the menu
};

}  // namespace corvalume
