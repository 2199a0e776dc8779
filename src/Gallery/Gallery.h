#pragma once

#include "Models/CaptureResult.h"
#include "Stores/CaptureStore.h"

#include "Fakes/FakeAssistedPaste.h"
#include "Fakes/FakeCaptureImporter.h"
#include "Fakes/FakeCaptureService.h"
#include "Fakes/FakeCaptureSoundPlayer.h"
#include "Fakes/FakeCopySoundPlayer.h"
#include "Fakes/FakeFileRevealer.h"
#include "Fakes/FakeFolderChooser.h"
#include "Fakes/FakeFrontApplicationTracker.h"
#include "Fakes/FakeMotionPreference.h"
#include "Fakes/FakePasteboard.h"
#include "Fakes/FakePermissionService.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Fakes/ManualScheduler.h"
#include "Fakes/MemoryUserDefaults.h"
#include "Services/CaptureBatchPreparer.h"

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
class GalleryContext {
public:
    GalleryContext();
    ~GalleryContext();

    // The store, made on first use: set `preferences` and `permissions` before asking for it.
    CaptureStore& store();
    // Puts a capture on the shelf (newest first) the way a drop import does.
    void putOnShelf(const CaptureResult& capture);

    // A capture of a made-up application window: a painted screenshot of `screenshotSize` (none when
    // empty), some accessibility text and a small tree.
    static CaptureResult capture(const QString& appName, const QString& windowTitle,
                                 const QSize& screenshotSize = QSize(1440, 900));

    MemoryUserDefaults preferences;
    ManualScheduler scheduler;
    FakePasteboard clipboard;
    FakeAssistedPaste assistedPaste;
    std::shared_ptr<FakeCaptureSoundPlayer> captureSound = std::make_shared<FakeCaptureSoundPlayer>();
    std::shared_ptr<FakeCopySoundPlayer> copySound = std::make_shared<FakeCopySoundPlayer>();
    FakePermissionService permissions;
    FakeFrontApplicationTracker frontApplications;
    FakeCaptureService captureService{scheduler};
    FakeCaptureImporter importer{scheduler};
    CaptureBatchPreparer batchPreparer{scheduler};
    FakeFolderChooser folderChooser{scheduler};
    FakeFileRevealer fileRevealer;
    ManualFrameClock clock;
    ManualFrameTicker ticker;
    FakeMotionPreference motion;

private:
    std::unique_ptr<CaptureStore> m_store;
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
