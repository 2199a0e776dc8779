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
// The one place where the shelf, the settings page, the detail page and the batch review are created.
namespace ExpandedNotchPages {

// The shot shelf strip, 64 high, as wide as the page area.
constexpr int shelfHeight = 64;
QWidget* makeShelf(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent);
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
