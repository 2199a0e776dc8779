#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace corvalume {

class CaptureStore;

// Keeps the notch from collapsing by itself while a view is on screen: shown, it holds an auto-collapse
// protection in the store under one owner id, fixed for the guard's life; hidden or destroyed, it gives
// the protection back. A view either calls show()/hide() itself or lets the guard follow a widget's show
// and hide events. The store's calls touch only the idle countdown, so they are safe from any view event.
class AutoCollapseGuard final : public QObject {
    Q_OBJECT

public:
    explicit AutoCollapseGuard(CaptureStore& store, QObject* parent = nullptr);
    // Follows `widget`'s show and hide events from now on (and its current state).
    AutoCollapseGuard(CaptureStore& store, QWidget* widget);
    ~AutoCollapseGuard() override;

    // Adds the owner to the store's protections. Showing again while shown adds it again (the store keeps
    // a set, so it counts once).
    void show();
    // Removes the owner. Also when not shown: the store then only re-evaluates its countdown.
    void hide();

    bool isShown() const { return m_shown; }
    const QUuid& owner() const { return m_owner; }

protected:
    // ^QObject
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CaptureStore> m_store;
    const QUuid m_owner = QUuid::createUuid();
    bool m_shown = false;
};

}  // namespace corvalume
