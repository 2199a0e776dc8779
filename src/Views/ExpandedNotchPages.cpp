/*
 * Creates each page widget of the expanded notch and the batch review, handing each one the store
 * and the environment. The caller picks the parent; the created widget is returned as a plain
 * QWidget.
 */
#include "Views/ExpandedNotchPages.h"

#include "Stores/CaptureStore.h"
#include "Views/BatchCopyReviewView.h"
#include "Views/CaptureDetailView.h"
#include "Views/CaptureEmptyView.h"
#include "Views/ShotShelfView.h"

namespace corvalume {

namespace ExpandedNotchPages {

QWidget* makeShelf(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
{
    return new ShotShelfView(store, environment, parent);
}

QWidget* makeSettings(CaptureStore& store, const NotchViewEnvironment& environment, bool reviewingPermissions,
                      QWidget* parent)
{
    return new CaptureEmptyView(store, environment, reviewingPermissions, parent);
}

QWidget* makeDetail(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
{
    return new CaptureDetailView(store, environment, parent);
}

QWidget* makeBatchReview(CaptureStore& store, const NotchViewEnvironment& environment, std::function<void()> dismiss,
                         QWidget* parent)
{
    // The dismiss callback is handed on by move; the view calls it to ask for its popover to
    // close.
    return new BatchCopyReviewView(store, environment, std::move(dismiss), parent);
}

}  // namespace ExpandedNotchPages

}  // namespace corvalume
