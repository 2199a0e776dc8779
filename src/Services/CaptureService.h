#pragma once

#include "Platform/WindowListEntry.h"
#include "Platform/WindowScreenshot.h"
#include "Models/PermissionStatus.h"
#include "Services/AccessibilityReading.h"
#include "Services/CapturePictures.h"
#include "Services/CaptureServing.h"
#include "Services/CaptureWindowCandidate.h"
#include "Support/LifetimeGuard.h"

#include <QThreadPool>

#include <memory>
#include <optional>
#include <vector>

namespace corvalume {

class ApplicationIcons;
class PermissionServing;
class ProcessTable;
class Scheduler;
class TextRecognizing;
class WindowGrabber;
class WindowList;

// Turns one capture request into one CaptureResult: chooses the target's window, reads its
// accessibility tree in the background while it takes the window's screenshot, hands the
// screenshot-only result out early, recognises text when the accessibility text is thin, and collects
// every shortcoming as a warning, with the application's icon (the window's own, else its desktop entry's).
// Holds nothing between captures. Called on the main thread, which never
// waits: the window list, the focused-window lookup and the screenshot run on the service's worker.
class CaptureService final : public CaptureServing {
public:
    CaptureService(Scheduler& scheduler, ProcessTable& processes, PermissionServing& permissions,
                   WindowList& windowList, WindowGrabber& grabber, AccessibilityReading& reader,
                   TextRecognizing& recognizer, ApplicationIcons& icons);
    // Waits for the worker's step under way; results that arrive later are dropped.
    ~CaptureService() override;

    void capture(const CaptureTarget& target, ScreenshotHandler onScreenshot, CompletionHandler done) override;

    // The pictures made beside each screenshot's PNG for what shows a capture as it arrives: their sizes
    // are asked on the main thread as a capture starts (absent: none are made), and they are handed to
    // `onPictures` on the main thread just before the screenshot-only result goes out.
    std::function<CapturePictureSizes()> pictureSizes;
    std::function<void(const QUuid& captureID, const CapturePictures& pictures)> onPictures;

    // The steps of a capture that decide, exposed for tests.

    // The entries that can be captured: owned by `pid`, larger than 1 × 1, not fully transparent; in order.
    static std::vector<CaptureWindowCandidate> candidates(const std::vector<WindowListEntry>& entries, qint32 pid);
    // The window the focused accessibility window stands for, or none.
    static std::optional<CaptureWindowCandidate> selectWindow(const std::vector<CaptureWindowCandidate>& candidates,
                                                              const std::optional<QString>& focusedTitle,
                                                              const std::optional<QRectF>& focusedBounds,
                                                              bool hasFocusedWindow);
    // Within 3 points in x, y, width and height.
    static bool close(const QRectF& a, const QRectF& b);
    // Whether the application identifier names a Chromium-family browser (whole words only).
    static bool isChromiumBrowser(const QString& bundleIdentifier);
    // Whether any node of the trees is a web document.
    static bool containsWebContent(const std::vector<AXNode>& nodes);
    // The screenshot as PNG through the one screenshot encoder, or nothing when encoding fails.
    static std::optional<QByteArray> pngData(const QImage& image);

private:
    struct Job;
    // What the worker found before the screenshot.
    struct Survey {
        std::vector<CaptureWindowCandidate> windows;
        std::optional<AccessibilityWindowSnapshot> snapshot;
        std::optional<CaptureWindowCandidate> chosen;
        QImage windowIcon;  // the chosen window's own icon
    };

    void start(const std::shared_ptr<Job>& job, const PermissionStatus& permissions, const Survey& survey);

    void finishScreenshot(const std::shared_ptr<Job>& job, Result<WindowScreenshot> shot,
                          std::optional<QByteArray> png, CapturePictures pictures);
    void continueWhenReady(const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job);
    void deliver(const std::shared_ptr<Job>& job, Result<CaptureResult, CaptureServiceError> outcome);

    Scheduler& m_scheduler;
    ProcessTable& m_processes;
    PermissionServing& m_permissions;
    WindowList& m_windowList;
    WindowGrabber& m_grabber;
    AccessibilityReading& m_reader;
    TextRecognizing& m_recognizer;
    ApplicationIcons& m_icons;
    // The window list, the focused window, the window's icon, the screenshot, its PNG encoding and its
    // pictures: off the main thread.
    QThreadPool m_pool;
    // Continuations hold a weak reference: once the service is gone they do nothing.
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
