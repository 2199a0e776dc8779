#pragma once

#include "Views/AccessibleControl.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace corvalume {

class CaptureStore;

// The invisible end point of a landing card's flight: laid over the slot where the landing capture will
// show on the shelf, it reports its own rectangle (in the y-up screen space of the card) to the store
// whenever that may have changed: when configured, when it or any widget above it moves or is resized,
// and when it is shown. Hidden, taken out of its window or stopped, it withdraws its report, but only the
// store's report that is still its own. It takes no pointer input and is not an accessibility element.
// Main thread only.
class ShelfLandingTargetView final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    explicit ShelfLandingTargetView(QWidget* parent = nullptr);
    ~ShelfLandingTargetView() override;

    // The store the reports go to and the capture they are for; reports at once and once more on the
    // next turn of the event loop, after layout has settled.
    void configure(CaptureStore& store, const QUuid& captureID);
    // Withdraws the report for good; later reports, scheduled or not, do nothing.
    void stopReporting();

    const QUuid& owner() const { return m_owner; }
    bool isReporting() const { return m_isReporting; }

    // Where the target stands now, in the y-up screen space; absent while it is not shown.
    std::optional<QRectF> screenFrame() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();
    void withdraw();
    void watchAncestors();

    QPointer<CaptureStore> m_store;
    std::optional<QUuid> m_captureID;
    const QUuid m_owner = QUuid::createUuid();
    bool m_isReporting = true;
    QList<QPointer<QWidget>> m_ancestors;
};

}  // namespace corvalume
