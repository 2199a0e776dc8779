#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace corvalume {

// The shelf's multi-selection. `orderedIDs` is always the shelf's capture ids in shelf order
// (newest first); an id enters `ids` only from it.
struct ShelfSelection {
    bool isActive = false;
    QSet<QUuid> ids;
    std::optional<QUuid> anchor;

    void begin();
    void end();
    void toggle(const QUuid& id, const QList<QUuid>& orderedIDs);
    void extend(const QUuid& to, const QList<QUuid>& orderedIDs);
    void selectAll(const QList<QUuid>& orderedIDs);
    void reconcile(const QList<QUuid>& orderedIDs);

    friend bool operator==(const ShelfSelection&, const ShelfSelection&) = default;
};

}  // namespace corvalume
