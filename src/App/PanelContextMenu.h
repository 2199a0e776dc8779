#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QMenu;
class QWidget;

namespace corvalume {

// Where the desktop shows no tray icon, the application's menu opens on a right-click (or the menu key)
// anywhere on the notch panel. Installed on the application, it looks at context-menu requests only.
class PanelContextMenu final : public QObject {
    Q_OBJECT

public:
    // `trayShown` answers, at each request, whether the tray icon is on screen.
    PanelContextMenu(QMenu& menu, std::function<bool()> trayShown, QObject* parent = nullptr);

    void setPanelWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu& m_menu;
    std::function<bool()> m_trayShown;
    QPointer<QWidget> m_panel;
};

}  // namespace corvalume
