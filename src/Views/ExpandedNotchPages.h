#pragma once

#include <QRect>
#include <QUuid>

#include <functional>
#include <memory>

class QWidget;

namespace corvalume {

class CaptureStore;
struct NotchViewEnvironment;

// The views the expanded notch places in its page area and in the selection footer's review popover.
// The one place where the shelf, the settings page, the detail page and the batch review are created:
// until those views exist, each is a plain placeholder of the size its page gives it.
namespace ExpandedNotchPages {

// The shot shelf strip, 64 high, as wide as the page area.
constexpr int shelfHeight = 64;
QWidget* makeShelf(CaptureStore& store, QWidget* parent);
// Where, in the shelf strip, the first thumbnail's picture stands: the incoming slot of a landing
// capture (10 of padding and the cell's 1-point margin across; 6 of padding, the 10-high header, 4 of
// spacing and the margin down), 70 × 36.
constexpr QRect incomingSlot{11, 21, 70, 36};
// While a capture lands, reports the shelf's incoming slot to the store as the end of the card's flight,
// through a landing target laid over `shelf` at incomingSlot. For a shelf that does not report the slot
// from its own incoming cell.
void reportIncomingSlot(CaptureStore& store, QWidget* shelf);
// The settings page, always opened on its permissions; fills the page area.
QWidget* makeSettings(CaptureStore& store, const NotchViewEnvironment& environment, bool reviewingPermissions,
                      QWidget* parent);
// The detail page of the store's selected shot, which it follows from then on; fills the page area.
QWidget* makeDetail(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent);
// The review of the selection's batch; `dismiss` closes its popover.
QWidget* makeBatchReview(CaptureStore& store, const NotchViewEnvironment& environment, std::function<void()> dismiss,
                         QWidget* parent);

}  // namespace ExpandedNotchPages

}  // namespace corvalume
