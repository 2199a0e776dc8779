#pragma once

#include "Platform/AccessibleFocusReading.h"
#include "Support/Scheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>

#include <memory>
#include <optional>

namespace corvalume {

// The focus reads of assisted paste on the AT-SPI2 accessibility bus, over a D-Bus connection of its own
// for the thread that opened it. AT-SPI has no focused-element attribute: the focused element is the
// element of the application's active window that carries the FOCUSED state, found with one Collection
// query or, for toolkits without Collection, by a bounded walk. Every request waits at most the per-call
// time-out; a lookup stops at its overall budget.
class AtspiFocusReader final : public AccessibleFocusReading {
public:
    static constexpr Duration defaultPerCallTimeout = std::chrono::milliseconds(40);

    // Connects to the accessibility bus the session bus names; without one every read gives nothing.
    static std::unique_ptr<AtspiFocusReader> open(Duration perCallTimeout = defaultPerCallTimeout);
    ~AtspiFocusReader() override;

    // ^AccessibleFocusReading
    std::optional<AccessibleRef> focusedElement(qint32 pid) override;
    std::optional<AccessibleRef> window(const AccessibleRef& element) override;
    std::optional<AccessibleRef> focusedWindow(qint32 pid) override;
    std::optional<bool> isEditable(const AccessibleRef& element) override;
    std::optional<QString> role(const AccessibleRef& element) override;
    std::optional<bool> isValueSettable(const AccessibleRef& element) override;
    std::optional<QString> subrole(const AccessibleRef& element) override;
    std::optional<bool> containsProtectedContent(const AccessibleRef& element) override;

private:
    AtspiFocusReader(QDBusConnection bus, QString connectionName, Duration perCallTimeout);

    QDBusMessage call(const AccessibleRef& element, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    std::optional<quint64> states(const AccessibleRef& element);
    std::optional<quint32> roleNumber(const AccessibleRef& element);
    std::optional<AccessibleRef> parent(const AccessibleRef& element);
    std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& element);
    std::optional<AccessibleRef> application(qint32 pid);
    std::optional<AccessibleRef> searchFocused(const AccessibleRef& window);

    QDBusConnection m_bus;
    QString m_connectionName;
    int m_timeoutMs;
    QHash<qint32, AccessibleRef> m_applications;  // by process, as found on the bus
};

}  // namespace corvalume
