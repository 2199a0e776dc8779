/*
 * Applies selection changes against the shelf's ordered ids, passed in on each call rather than
 * stored. anchor is the pivot of range selection: toggle and selectAll set it, extend measures
 * from it, and reconcile drops it once it leaves the shelf. Ids not on the shelf are ignored by
 * toggle and extend.
 */
#include "Models/ShelfSelection.h"

#include <algorithm>

namespace corvalume {

void ShelfSelection::begin()
{
    isActive = true;
}

void ShelfSelection::end()
{
    isActive = false;
    ids.clear();
    anchor.reset();
}

void ShelfSelection::toggle(const QUuid& id, const QList<QUuid>& orderedIDs)
{
    if (!orderedIDs.contains(id))
        return;
    isActive = true;
    // remove() reports whether the id was there, so one call both tests and drops it; otherwise it
    // is added.
    if (!ids.remove(id))
        ids.insert(id);
    anchor = id;
}

void ShelfSelection::extend(const QUuid& to, const QList<QUuid>& orderedIDs)
{
    const qsizetype target = orderedIDs.indexOf(to);
    if (target < 0)
        return;
    isActive = true;
    // An anchor that has left the list counts as none: only the target is selected, and it becomes
    // the anchor.
    const qsizetype from = anchor ? orderedIDs.indexOf(*anchor) : -1;
    if (from < 0) {
        ids.insert(to);
        anchor = to;
        return;
    }
    // Adds the range and keeps what was already selected, and the anchor stays put. With
    // [a,b,c,d], anchor b and target d, this adds b, c and d; extending again to a adds a.
    for (qsizetype i = std::min(from, target); i <= std::max(from, target); ++i)
        ids.insert(orderedIDs.at(i));
}

void ShelfSelection::selectAll(const QList<QUuid>& orderedIDs)
{
    isActive = true;
    ids = QSet<QUuid>(orderedIDs.begin(), orderedIDs.end());
    anchor = orderedIDs.isEmpty() ? std::nullopt : std::optional<QUuid>(orderedIDs.first());
}

void ShelfSelection::reconcile(const QList<QUuid>& orderedIDs)
{
    const QSet<QUuid> onShelf(orderedIDs.begin(), orderedIDs.end());
    ids.intersect(onShelf);
    if (anchor && !onShelf.contains(*anchor))
        anchor.reset();
    // Only an empty shelf ends the selection. A shelf whose selected ids all vanished stays active
    // with nothing selected.
    if (orderedIDs.isEmpty())
        end();
}

}  // namespace corvalume
