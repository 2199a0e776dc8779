#pragma once

#include "Fakes/FakeAssistedPaste.h"
#include "Fakes/FakeCaptureImporter.h"
#include "Fakes/FakeCaptureService.h"
#include "Fakes/FakeCaptureSoundPlayer.h"
#include "Fakes/FakeCopySoundPlayer.h"
#include "Fakes/FakeFileRevealer.h"
#include "Fakes/FakeFolderChooser.h"
#include "Fakes/FakeFrontApplicationTracker.h"
#include "Fakes/FakeKeyboardLayout.h"
#include "Fakes/FakeLocalFileSystem.h"
#include "Fakes/FakePasteboard.h"
#include "Fakes/FakePermissionService.h"
#include "Fakes/FakeScreenLock.h"
#include "Fakes/ManualScheduler.h"
#include "Fakes/MemoryUserDefaults.h"
#include "Services/CaptureBatchPreparer.h"
#include "Stores/CaptureStore.h"

#include <QMimeData>

#include <memory>

namespace corvalume {

// Everything the capture store works through, as fakes, on a scheduler of the caller's choice: the
// ManualScheduler where time is stepped by hand, a QtScheduler on a real desktop. Put what the store
// should meet into the fakes, then build the store from services(); the store must go before this does.
template <typename SchedulerType = ManualScheduler>
struct FakeStoreServices {
    // Real (or other) services in place of some of the fakes; null keeps the fake.
    struct Replacements {
        UserDefaults* preferences = nullptr;
        FrontApplicationTracker* frontApplications = nullptr;
        CaptureImporting* importer = nullptr;
    };

    CaptureStoreServices services(Replacements replacements = {})
    {
        return {
            .preferences = replacements.preferences ? *replacements.preferences : preferences,
            .scheduler = scheduler,
            .clipboard = clipboard,
            .assistedPaste = assistedPaste,
            .captureSound = captureSound,
            .copySound = copySound,
            .permissions = permissions,
            .frontApplications = replacements.frontApplications ? *replacements.frontApplications : frontApplications,
            .captureService = captureService,
            .importer = replacements.importer ? *replacements.importer : importer,
            .batchPreparer = batchPreparer,
            .folderChooser = folderChooser,
            .fileRevealer = fileRevealer,
            .localFiles = localFiles,
            .keyboardLayout = &keyboardLayout,
            .screenLock = &screenLock,
        };
    }

    // Puts `capture` on the shelf (newest first) the way a dropped text's import does, through the fake
    // importer and the manual scheduler; false when the store refused the drop.
    bool putOnShelf(CaptureStore& store, const CaptureResult& capture)
    {
        QMimeData drop;
        drop.setText(QStringLiteral("dropped words"));
        if (!store.receiveDrop(drop))
            return false;
        importer.complete(capture);
        scheduler.runUntilIdle();
        return true;
    }

    MemoryUserDefaults preferences;
    SchedulerType scheduler;
    FakePasteboard clipboard;
    FakeAssistedPaste assistedPaste;
    std::shared_ptr<FakeCaptureSoundPlayer> captureSound = std::make_shared<FakeCaptureSoundPlayer>();
    std::shared_ptr<FakeCopySoundPlayer> copySound = std::make_shared<FakeCopySoundPlayer>();
    FakePermissionService permissions;
    FakeFrontApplicationTracker frontApplications;
    FakeScreenLock screenLock;
    FakeCaptureService captureService{scheduler};
    FakeCaptureImporter importer{scheduler};
    CaptureBatchPreparer batchPreparer{scheduler};
    FakeFolderChooser folderChooser{scheduler};
    FakeFileRevealer fileRevealer;
    FakeLocalFileSystem localFiles;
    FakeKeyboardLayout keyboardLayout;  // types nothing until a test says: shortcuts get the US names
};

}  // namespace corvalume
