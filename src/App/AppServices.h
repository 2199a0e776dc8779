#pragma once

#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/CanberraSoundEngine.h"
#include "Platform/Linux/FreedesktopFileRevealer.h"
#include "Platform/Linux/FreedesktopPrivacyControls.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/ModuleTextRecognizer.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Platform/Linux/ProcfsProcessTable.h"
#include "Platform/Linux/QtClipboardPasteboard.h"
#include "Platform/Linux/QtFolderChooser.h"
#include "Platform/Linux/XcbApplicationIcons.h"
#include "Platform/Linux/XcbAssistedPasteEnvironment.h"
#include "Platform/Linux/XcbFrontApplicationTracker.h"
#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Platform/Linux/XcbScreenLock.h"
#include "Platform/Linux/XcbWindowGrabber.h"
#include "Platform/Linux/XcbWindowList.h"
#include "Platform/Linux/XRecordInputMonitor.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/SharedGlobalInputMonitor.h"
#include "Platform/UserDefaults.h"
#include "Services/AccessibilityReader.h"
#include "Services/AssistedPasteService.h"
#include "Services/BothShiftShortcutService.h"
#include "Services/CaptureBatchPreparer.h"
#include "Services/CaptureImportAdapter.h"
#include "Services/CaptureImportService.h"
#include "Services/CaptureService.h"
#include "Services/CaptureSoundService.h"
#include "Services/CopySoundService.h"
#include "Services/GlobalShortcutService.h"
#include "Services/HoverCopyShortcutService.h"
#include "Services/OCRService.h"
#include "Services/PermissionService.h"
#include "Stores/CaptureStore.h"
#include "Support/QtScheduler.h"

#include <memory>

namespace corvalume {

// The first part of the composition root: every real backend of an X11 desktop and every service over
// them, built in dependency order. The application (CorvalumeApp) and the desktop tests hold one of these
// and hand storeServices() to the store. Members are public so callers reach the pieces they drive
// themselves (the hot keys, the both-Shift watch, the keyboard layout); they are declared in dependency
// order, so each is built after and destroyed before what it uses. Create and destroy on the main
// thread, with a QApplication running.
class AppServices {
public:
    struct Options {
        // Where the preferences live; none: the JSON file at JsonFileUserDefaults::standardFilePath().
        std::unique_ptr<UserDefaults> preferences;
        XcbWindowGrabber::Composite composite = XcbWindowGrabber::Composite::whenAvailable;
    };

    AppServices();
    explicit AppServices(Options options);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // What the store works through; everything it names lives as long as this object.
    CaptureStoreServices storeServices();

    QtScheduler scheduler;
    std::unique_ptr<UserDefaults> preferences;
    XkbKeyboardLayout keyboardLayout;

    // Capture
    XcbWindowList windowList;
    XcbWindowGrabber grabber;
    ProcfsProcessTable processes;
    FreedesktopPrivacyControls privacy;
    PermissionService permissions{privacy};
    AtspiAccessibilityClient accessibility;
    AccessibilityReader reader{accessibility, scheduler};
    ModuleTextRecognizer textEngine;
    OCRService recognition{scheduler, textEngine};
    // Read by the icons of captures and the names of front applications.
    std::shared_ptr<XdgDesktopEntries> desktopEntries = std::make_shared<XdgDesktopEntries>();
    XcbApplicationIcons applicationIcons{{}, desktopEntries};
    CaptureService captureService{scheduler,   processes, permissions, windowList, grabber,
                                  reader,      recognition, applicationIcons};
    XcbFrontApplicationTracker frontApplications{desktopEntries};
    // Nothing is captured or shown while the screen is locked.
    XcbScreenLock screenLock;

    // Clipboard and assisted paste
    QtClipboardPasteboard clipboard;
    XcbAssistedPasteEnvironment assistedPasteEnvironment{clipboard, privacy, scheduler, accessibility};
    AssistedPasteService assistedPaste{assistedPasteEnvironment, scheduler};

    // Sounds
    std::shared_ptr<CanberraSoundEngine> soundEngine = CanberraSoundEngine::create();
    std::shared_ptr<CaptureSoundService> captureSound = std::make_shared<CaptureSoundService>(soundEngine->loader());
    std::shared_ptr<CopySoundService> copySound = std::make_shared<CopySoundService>(soundEngine->loader());

    // Import, batches, export
    LibheifDecoder heif;
    std::shared_ptr<PosixLocalFileSystem> localFiles = std::make_shared<PosixLocalFileSystem>();
    CaptureImportService importService{scheduler, recognition, heif, localFiles};
    CaptureImportAdapter importer{importService};
    CaptureBatchPreparer batchPreparer{scheduler};
    QtFolderChooser folderChooser;
    FreedesktopFileRevealer fileRevealer;

    // Shortcuts: the capture hot key, hover copy's Ctrl+C claim (both through one grabber) and the
    // both-Shift chord, which needs accessibility access. The chord and the notch panel's attention
    // monitor observe the session through one shared input stream. A switch too busy to answer does not
    // hold the chord back: the store only starts it while the switch's last answer was on, or before any.
    XcbHotKeyGrabber hotKeys;
    GlobalShortcutService captureShortcut{hotKeys, scheduler};
    HoverCopyShortcutService hoverCopy{
        std::make_unique<GlobalShortcutService>(hotKeys, scheduler, GlobalShortcutService::KeyMatch::letter)};
    SharedGlobalInputMonitor globalInput{std::make_unique<XRecordInputMonitor>()};
    BothShiftShortcutService bothShift{globalInput.subscriber(),
                                       [this] { return permissions.status().accessibilityMayBeOn(); }};
};

}  // namespace corvalume
