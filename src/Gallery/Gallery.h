#pragma once

#include "Models/CaptureResult.h"
#include "Stores/CaptureStore.h"

#include "Fakes/FakeMotionPreference.h"
#include "Fakes/FakeStoreServices.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Fakes/NotchViewPartsOnFakes.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace corvalume::gallery {

// Everything a gallery state renders from: a real store over the test fakes and a virtual clock, a
// manual frame clock and ticker, Reduce Motion, and fixture captures. Each state gets a fresh context.
class GalleryContext : public FakeStoreServices<> {
public:
    GalleryContext();
    ~GalleryContext();

    // The store, made on first use: set `preferences` and `permissions` before asking for it.
    CaptureStore& store();
    // Puts a capture on the shelf (newest first) the way a drop import does.
    void putOnShelf(const CaptureResult& capture);
    // What the notch's views are given, built as the application builds it on first use: this context's
    // scheduler, clock and Reduce Motion, tickers that run only when stepped, and a Ctrl+C claim that is
    // always refused.
    NotchViewEnvironment environment();

    // A capture of a made-up application window: a painted screenshot of `screenshotSize` (none when
    // empty), some accessibility text and a small tree.
    static CaptureResult capture(const QString& appName, const QString& windowTitle,
                                 const QSize& screenshotSize = QSize(1440, 900));

    ManualFrameClock clock;
    ManualFrameTicker ticker;
    FakeMotionPreference motion;

private:
    std::unique_ptr<CaptureStore> m_store;
    std::unique_ptr<NotchViewPartsOnFakes> m_viewParts;
};

// A view held inside the expanded panel's page insets (14 at the sides, 10 above and below), as it sits
// in the panel; a scroll area, or any view with `fillHeight`, takes the whole height, anything else stays
// at the top. `afterShow` runs once the layout stands (to scroll or to press keys).
class PageHolder final : public QWidget {
public:
    explicit PageHolder(QWidget* content, std::function<void()> afterShow = {}, bool fillHeight = false);
    // The size of a holder around a view of `size`.
    static QSize withInsets(QSize size) { return size + QSize(28, 20); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_afterShow;
};

// One picture of the gallery: a widget made for it, rendered at `size` (logical pixels) over `backdrop`.
struct GalleryState {
    QString name;  // file name without extension; "/" makes folders ("shelf/empty")
    QSize size;
    std::function<std::unique_ptr<QWidget>(GalleryContext&)> make;
    QColor backdrop = QColor(24, 24, 27);
};

// The list of states. Each view area adds its own from its own source file in src/Gallery/ with
// CORVALUME_GALLERY_STATES, so no shared list is edited.
class Gallery {
public:
    static Gallery& instance();

    void add(GalleryState state);
    void add(const QString& name, QSize size, std::function<std::unique_ptr<QWidget>(GalleryContext&)> make,
             QColor backdrop = QColor(24, 24, 27));
    // A state drawn straight with a painter into a rectangle of `size`.
    void addPainting(const QString& name, QSize size, std::function<void(QPainter&, GalleryContext&)> paint,
                     QColor backdrop = QColor(24, 24, 27));

    // In name order.
    std::vector<GalleryState> states() const;

private:
    std::vector<GalleryState> m_states;
};

struct GalleryRegistrar {
    explicit GalleryRegistrar(void (*addStates)(Gallery&)) { addStates(Gallery::instance()); }
};

}  // namespace corvalume::gallery

// Registers the states that the block adds to `gallery`:
//   CORVALUME_GALLERY_STATES(Shelf) { gallery.add("shelf/empty", {440, 64}, [](GalleryContext& c) { ... }); }
#define CORVALUME_GALLERY_STATES(Area)                                                                        \
    static void corvalumeGalleryStates##Area(::corvalume::gallery::Gallery& gallery);                         \
    static const ::corvalume::gallery::GalleryRegistrar corvalumeGalleryRegistrar##Area(                      \
        &corvalumeGalleryStates##Area);                                                                       \
    static void corvalumeGalleryStates##Area([[maybe_unused]] ::corvalume::gallery::Gallery& gallery)
