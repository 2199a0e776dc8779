/*
 * Builds the X11 services of AppServices, falling back to a preferences file when none is given,
 * and lends the store references to them.
 */
#include "App/AppServices.h"

#include "Platform/Linux/JsonFileUserDefaults.h"
#include "Support/ScreenSpace.h"

namespace corvalume {

namespace {

// Uses the given preferences when there are any, otherwise a JSON file at the standard path, so
// `preferences` is never null afterwards and storeServices() can dereference it.
std::unique_ptr<UserDefaults> preferencesOrFile(std::unique_ptr<UserDefaults> preferences)
{
    if (preferences)
        return preferences;
    return std::make_unique<JsonFileUserDefaults>(JsonFileUserDefaults::standardFilePath());
}

}  // namespace

AppServices::AppServices() : AppServices(Options{}) {}

// The grabber is built here, not at its declaration, because it takes the composite option and a
// pointer to the scheduler, which is declared earlier and so already built.
AppServices::AppServices(Options options)
    : preferences(preferencesOrFile(std::move(options.preferences)))
    , grabber(options.composite, {}, XcbWindowGrabber::SharedMemory::whenAvailable, &scheduler)
{
    // The capture's worker takes window frames into points against the screens as this thread sees them.
    ScreenSpace::follow();
}

AppServices::~AppServices() = default;

CaptureStoreServices AppServices::storeServices()
{
    // The keyboard layout is passed as null when it is unavailable, so the store must treat it as
    // optional; the screen lock is always passed.
    return {.preferences = *preferences,
            .scheduler = scheduler,
            .clipboard = clipboard,
            .assistedPaste = assistedPaste,
            .captureSound = captureSound,
            .copySound = copySound,
            .permissions = permissions,
            .frontApplications = frontApplications,
            .captureService = captureService,
            .importer = importer,
            .batchPreparer = batchPreparer,
            .folderChooser = folderChooser,
            .fileRevealer = fileRevealer,
            .localFiles = *localFiles,
            .keyboardLayout = keyboardLayout.isAvailable() ? &keyboardLayout : nullptr,
            .screenLock = &screenLock};
}

}  // namespace corvalume
