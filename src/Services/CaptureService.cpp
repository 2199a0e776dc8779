#include "Services/CaptureService.h"

#include "Platform/ApplicationIcons.h"
#include "Platform/ProcessTable.h"
#include "Platform/WindowGrabber.h"
#include "Platform/WindowList.h"
#include "Services/AccessibilityReading.h"
#include "Services/PermissionServing.h"
#include "Services/TextRecognizing.h"
#include "Support/Logging.h"
#include "Support/PlatformWords.h"
#include "Support/ImageCodecs/PngEncoding.h"
#include "Support/Scheduler.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// Fewer accessibility elements than this count as a thin tree, worth recognising text for.
constexpr qsizetype thinTreeElements = 5;
// Captures look for their window, take and encode its screenshot one after another, off the main thread.
constexpr int captureThreads = 1;

const QString untitledWindow = u"Untitled window"_s;

QString noFocusedWindowWarning()
{
    return u"The app did not expose its focused window through Accessibility. The screenshot uses its frontmost "
           u"standard window, if available."_s;
}
QString accessibilityOffWarning()
{
    return u"Accessibility access is off. Enable it in Settings to capture the app's text and element tree."_s;
}
QString accessibilityUnreachableWarning()
{
    return u"The accessibility bus cannot be reached, so the app's text and element tree are missing. Corvalume "
           u"reads them over the session's D-Bus and its accessibility service (AT-SPI)."_s;
}
QString frontmostWindowWarning()
{
    return u"The screenshot uses the app's frontmost standard window because its focused accessibility window is "
           u"unavailable."_s;
}
// The last sentence only when there is a screenshot: a capture that failed has none to speak of.
QString unknownApplicationWarning(bool screenshot = true)
{
    const QString unknown = u"This window's application is unknown: the window does not say which program it belongs "
                            u"to, so its text and element tree could not be read."_s;
    return screenshot ? unknown + u" The screenshot is of the window itself."_s : unknown;
}
QString screenRecordingOffWarning()
{
    return u"Screen Recording access is off. Enable it in Settings to include a screenshot, then relaunch Corvalume "
           u"if "_s + words::theSystem.toString() + u" asks."_s;
}
QString noMatchingWindowWarning()
{
    return u"The focused window could not be matched to a capturable window. Activate that window and capture "
           u"again."_s;
}
QString screenshotFailedWarning(const QString& reason)
{
    return u"Screenshot unavailable: "_s + reason + u" The window may have closed, moved to "_s
        + words::anotherWorkspace.toString() + u", or declined capture. Try again, or check Screen Recording access."_s;
}
// The display itself keeps the window's pixels from being read: neither trying again nor any access helps.
QString unreadableScreenshotWarning()
{
    return u"Screenshot unavailable: "_s + WindowGrabber::unreadablePixelsReason()
        + u" Capturing again does not change this; the rest of the capture is kept."_s;
}
QString pngFailedWarning()
{
    return u"The screenshot could not be encoded as PNG. Accessibility content is still available."_s;
}
QString treeScopeWarning()
{
    return u"Accessibility content is what this app exposes for the selected window and can include content "
           u"outside the visible scroll area."_s;
}
QString browserWithoutDocumentWarning()
{
    return u"This browser exposed controls but no web document tree. Its accessibility support may still be "
           u"loading; try another capture. Corvalume does not change browser settings."_s;
}
QString recognitionRanWarning()
{
    return u"The accessibility tree was unavailable or limited; local OCR was run on the screenshot and is shown "
           u"separately."_s;
}
QString recognitionFailedWarning(const QString& reason)
{
    return u"Local text recognition failed: "_s + reason;
}

void addWarning(CaptureResult& result, const QString& warning)
{
    if (!result.warnings.contains(warning))
        result.warnings << warning;
}

// The words of an application identifier, lower-cased: "com.google.Chrome" gives com, google, chrome.
QStringList identifierWords(const QString& identifier)
{
    QStringList parts;
    QString word;
    for (const QChar c : identifier.toLower()) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            parts << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        parts << word;
    return parts;
}

}  // namespace

struct CaptureService::Job {
    CaptureResult result;
    ScreenshotHandler onScreenshot;
    CompletionHandler done;
    QImage image;                              // the screenshot, kept for recognition
    bool screenshotSettled = false;            // taken, failed or skipped
    std::optional<AccessibilityReadResult> read;
    bool continued = false;                    // the steps after both waits have started
    bool unknownApplication = false;           // aimed at a window whose process cannot be told
};

CaptureService::CaptureService(Scheduler& scheduler, ProcessTable& processes, PermissionServing& permissions,
                               WindowList& windowList, WindowGrabber& grabber, AccessibilityReading& reader,
                               TextRecognizing& recognizer, ApplicationIcons& icons)
    : m_scheduler(scheduler)
    , m_processes(processes)
    , m_permissions(permissions)
    , m_windowList(windowList)
    , m_grabber(grabber)
    , m_reader(reader)
    , m_recognizer(recognizer)
    , m_icons(icons)
{
    m_pool.setMaxThreadCount(captureThreads);
}

CaptureService::~CaptureService()
{
    m_lifetime.end();
    m_pool.waitForDone();
}

void CaptureService::capture(const CaptureTarget& target, ScreenshotHandler onScreenshot, CompletionHandler done)
{
    auto job = std::make_shared<Job>();
    job->onScreenshot = std::move(onScreenshot);
    job->done = std::move(done);

    // A window whose process cannot be told is captured by itself, as far as the window server shows it.
    job->unknownApplication = target.pid <= 0;
    if (job->unknownApplication ? !target.window : !m_processes.isRunning(target.pid)) {
        deliver(job, unexpected(CaptureServiceError::targetClosed()));
        return;
    }
    PermissionStatus permissions = m_permissions.status();
    // A switch too busy to answer has not been turned off: the walk is tried, and what it cannot find is
    // said as for any application that does not expose its window.
    if (!permissions.accessibilityAnswered)
        permissions.accessibility = true;
    CaptureResult& result = job->result;
    result.date = m_scheduler.wallNow();
    result.appName = target.appName;
    result.bundleIdentifier = target.bundleIdentifier;
    const CapturePictureSizes sizes = pictureSizes ? pictureSizes() : CapturePictureSizes{};

    // The window list and the focused window wait on the window server and on the target application,
    // which may hang: both are asked on the worker, which then takes the screenshot straight away. The
    // main thread hears of the chosen window before the screenshot, and starts the walk alongside it.
    const quint32 window = job->unknownApplication ? target.window : 0;
    m_pool.start([this, alive = m_lifetime.token(), job = std::move(job), permissions, pid = target.pid, window,
                  sizes]() mutable {
        // What the job holds belongs to the main thread: every road out of here hands it back there.
        const auto handBack = [this, &job] { m_scheduler.post([job = std::move(job)] {}); };
        if (alive.expired())
            return handBack();
        Survey survey;
        std::vector<WindowListEntry> entries;
        if (window) {
            if (std::optional<WindowListEntry> entry = m_windowList.window(window)) {
                pid = entry->pid;
                entries.push_back(std::move(*entry));
            }
        } else {
            entries = m_windowList.windows(pid);
        }
        survey.windows = candidates(entries, pid);
        if (window) {
            // Nothing but the window itself to go by: no process to ask for its focused window.
            if (!survey.windows.empty())
                survey.chosen = survey.windows.front();
        } else if (permissions.accessibility) {
            // The window manager's active window, when it is the target's, tells its windows apart.
            const auto active = std::find_if(entries.begin(), entries.end(),
                                             [pid](const WindowListEntry& e) { return e.active && e.pid == pid; });
            survey.snapshot = m_reader.snapshotFocusedWindow(
                pid, active == entries.end() ? std::nullopt : std::optional<WindowListEntry>(*active));
        }
        if (!window) {
            survey.chosen = selectWindow(
                survey.windows, survey.snapshot ? std::optional<QString>(survey.snapshot->title) : std::nullopt,
                survey.snapshot ? survey.snapshot->bounds : std::nullopt, survey.snapshot.has_value());
        }
        if (survey.chosen)
            survey.windowIcon = m_icons.windowIcon(survey.chosen->id);
        const std::optional<quint32> shotWindow
            = permissions.screenRecording && survey.chosen ? std::optional(survey.chosen->id) : std::nullopt;

        m_scheduler.post([this, alive, job, permissions, survey = std::move(survey)] {
            if (!alive.expired())
                start(job, permissions, survey);
        });
        if (!shotWindow || alive.expired())
            return handBack();

        Result<WindowScreenshot> shot = m_grabber.grab(*shotWindow, pid);
        std::optional<QByteArray> png;
        CapturePictures pictures;
        if (shot) {
            png = pngData(shot->image);
            if (png)
                pictures = CapturePictures::make(shot->image, sizes);
        }
        m_scheduler.post([this, alive, job = std::move(job), shot = std::move(shot), png = std::move(png),
                          pictures = std::move(pictures)]() mutable {
            if (!alive.expired())
                finishScreenshot(job, std::move(shot), std::move(png), std::move(pictures));
        });
    });
}

void CaptureService::start(const std::shared_ptr<Job>& job, const PermissionStatus& permissions, const Survey& survey)
{
    const std::optional<AccessibilityWindowSnapshot>& snapshot = survey.snapshot;
    const std::optional<CaptureWindowCandidate>& chosen = survey.chosen;
    CaptureResult& result = job->result;
    if (snapshot && !snapshot->title.isEmpty())
        result.windowTitle = snapshot->title;
    else if (chosen)
        result.windowTitle = chosen->title;
    else
        result.windowTitle = untitledWindow;
    if (chosen) {
        result.windowID = chosen->id;
        result.sourceWindowFrame = chosen->bounds;
    }
    // Before any result goes out, so that everything showing the capture shows its icon from the start.
    result.appIcon = !survey.windowIcon.isNull() ? survey.windowIcon : m_icons.desktopEntryIcon(result.bundleIdentifier);
    qCDebug(lcCapture) << "capture: candidates" << survey.windows.size() << "snapshot" << snapshot.has_value()
                       << "window" << (chosen ? chosen->id : 0);

    if (job->unknownApplication)
        addWarning(result, unknownApplicationWarning());
    else if (permissions.accessibility && !snapshot)
        addWarning(result, noFocusedWindowWarning());
    if (!permissions.accessibility && !job->unknownApplication) {
        addWarning(result, permissions.accessibilityReachable ? accessibilityOffWarning()
                                                              : accessibilityUnreachableWarning());
        addWarning(result, frontmostWindowWarning());
    }

    // The walk runs alongside the screenshot.
    if (snapshot) {
        const LifetimeGuard::Token alive = m_lifetime.token();
        m_reader.read(*snapshot, [this, alive, job](AccessibilityReadResult read) {
            if (alive.expired())
                return;
            job->read = std::move(read);
            continueWhenReady(job);
        });
    } else {
        job->read = AccessibilityReadResult{};
    }

    // The worker is taking the screenshot unless one of these stopped it.
    if (!permissions.screenRecording) {
        addWarning(result, screenRecordingOffWarning());
        job->screenshotSettled = true;
    } else if (!chosen) {
        addWarning(result, noMatchingWindowWarning());
        job->screenshotSettled = true;
    }
    continueWhenReady(job);
}

void CaptureService::finishScreenshot(const std::shared_ptr<Job>& job, Result<WindowScreenshot> shot,
                                      std::optional<QByteArray> png, CapturePictures pictures)
{
    CaptureResult& result = job->result;
    job->screenshotSettled = true;
    if (!shot) {
        qCDebug(lcCapture) << "screenshot failed";
        addWarning(result, shot.error() == WindowGrabber::unreadablePixelsReason()
                               ? unreadableScreenshotWarning()
                               : screenshotFailedWarning(shot.error()));
    } else {
        result.sourceWindowFrame = shot->frame;
        job->image = std::move(shot->image);
        if (png)
            result.pngData = std::move(png);
        else
            addWarning(result, pngFailedWarning());
    }
    if (result.pngData && !pictures.isEmpty() && onPictures)
        onPictures(result.id, pictures);
    if (result.pngData && job->onScreenshot)
        job->onScreenshot(result);
    continueWhenReady(job);
}

void CaptureService::continueWhenReady(const std::shared_ptr<Job>& job)
{
    if (!job->screenshotSettled || !job->read || job->continued)
        return;
    job->continued = true;

    CaptureResult& result = job->result;
    AccessibilityReadResult& read = *job->read;
    const bool contentUnread = read.contentUnread;
    result.axTree = std::move(read.tree);
    result.accessibilityText = std::move(read.text);
    for (const QString& warning : std::as_const(read.warnings))
        addWarning(result, warning);
    if (!result.axTree.empty())
        addWarning(result, treeScopeWarning());
    const bool browserWithoutDocument
        = isChromiumBrowser(result.bundleIdentifier) && !containsWebContent(result.axTree);
    if (browserWithoutDocument && !result.axTree.empty())
        addWarning(result, browserWithoutDocumentWarning());

    // Also where the walk could not read the window's content (a document's children did not come, or the
    // walk stopped by its time or at requests unanswered in time before it reached any): the user gets the
    // text they see, however many controls the walk read.
    const bool thin = browserWithoutDocument || contentUnread || result.accessibilityText.trimmed().isEmpty()
        || result.elementCount() < thinTreeElements;
    if (job->image.isNull() || !thin) {
        finish(job);
        return;
    }
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_recognizer.recognizeText(std::exchange(job->image, QImage()), [this, alive, job](Result<QString> text) {
        if (alive.expired())
            return;
        if (text) {
            job->result.ocrText = *text;
            addWarning(job->result, recognitionRanWarning());
            if (const QString note = m_recognizer.languageNote(); !note.isEmpty())
                addWarning(job->result, note);
        } else {
            addWarning(job->result, recognitionFailedWarning(text.error()));
        }
        finish(job);
    });
}

void CaptureService::finish(const std::shared_ptr<Job>& job)
{
    CaptureResult& result = job->result;
    if (!result.pngData && result.axTree.empty() && result.accessibilityText.isEmpty()) {
        std::ranges::replace(result.warnings, unknownApplicationWarning(), unknownApplicationWarning(false));
        deliver(job, unexpected(CaptureServiceError::nothingCaptured(result.warnings.join(u"\n\n"_s))));
        return;
    }
    deliver(job, result);
}

void CaptureService::deliver(const std::shared_ptr<Job>& job, Result<CaptureResult, CaptureServiceError> outcome)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_scheduler.post([alive, done = std::move(job->done), outcome = std::move(outcome)] {
        if (!alive.expired() && done)
            done(outcome);
    });
}

std::vector<CaptureWindowCandidate> CaptureService::candidates(const std::vector<WindowListEntry>& entries, qint32 pid)
{
    std::vector<CaptureWindowCandidate> result;
    for (const WindowListEntry& entry : entries) {
        if (entry.pid != pid || entry.bounds.width() <= 1 || entry.bounds.height() <= 1)
            continue;
        if (entry.alpha && *entry.alpha == 0)
            continue;
        result.push_back({.id = entry.id,
                          .title = entry.title,
                          .bounds = entry.bounds,
                          .layer = entry.layer,
                          .decoratedBounds = entry.decoratedBounds,
                          .windowBounds = entry.windowBounds,
                          .active = entry.active});
    }
    return result;
}

std::optional<CaptureWindowCandidate> CaptureService::selectWindow(const std::vector<CaptureWindowCandidate>& candidates,
                                                                   const std::optional<QString>& focusedTitle,
                                                                   const std::optional<QRectF>& focusedBounds,
                                                                   bool hasFocusedWindow)
{
    if (!hasFocusedWindow) {
        for (const CaptureWindowCandidate& candidate : candidates) {
            if (candidate.layer == 0)
                return candidate;
        }
        return std::nullopt;
    }
    using Fits = std::vector<const CaptureWindowCandidate*>;
    // Of several windows that fit alike (the same place, the same title), the window manager's active
    // one, which the user works in.
    const auto activeOf = [](const Fits& fits) -> std::optional<CaptureWindowCandidate> {
        const auto active = std::find_if(fits.begin(), fits.end(), [](const auto* c) { return c->active; });
        return active == fits.end() ? std::nullopt : std::optional(**active);
    };
    const QString title = focusedTitle.value_or(QString());
    // Titles compare without the format characters one side may wrap them in (Chromium's window title
    // puts a right-to-left page title between bidirectional embeddings, its accessible name does not).
    const auto titled = [&](const Fits& fits) {
        Fits named;
        std::copy_if(fits.begin(), fits.end(), std::back_inserter(named),
                     [&](const auto* c) { return sameTitle(c->title, title); });
        return named;
    };
    Fits all;
    for (const CaptureWindowCandidate& candidate : candidates)
        all.push_back(&candidate);
    if (focusedBounds) {
        // The focused frame may be reported with the window manager's border and title bar, or without,
        // or with the margins of the shadow the window draws itself.
        Fits matches;
        std::copy_if(all.begin(), all.end(), std::back_inserter(matches), [&](const auto* c) {
            return reportsWindow(*focusedBounds, c->bounds, c->decoratedBounds, c->windowBounds);
        });
        for (const Fits& fits : {titled(matches), matches}) {
            if (!fits.empty())
                return activeOf(fits).value_or(*fits.front());
        }
    }
    const Fits named = titled(all);
    if (named.size() == 1)
        return *named.front();
    // A title shared by several windows names none of them, unless the window manager has one active.
    if (std::optional<CaptureWindowCandidate> active = activeOf(named))
        return active;
    // Neither title nor place tells (a window without an accessible name in a frame the window manager
    // does not describe): the window the window manager has active is the one in front, when it is the
    // application's only window there is to take.
    if (candidates.size() == 1 && candidates.front().active)
        return candidates.front();
    return std::nullopt;
}

bool CaptureService::close(const QRectF& a, const QRectF& b)
{
    return closeFrames(a, b);
}

bool CaptureService::isChromiumBrowser(const QString& bundleIdentifier)
{
    // Whole words of the identifier, so that "cooperative" is not Opera. The first patterns are macOS
    // identifiers' words; "microsoft edge" is how Edge names itself on Linux ("microsoft-edge").
    static const std::array<QStringList, 8> patterns = {
        QStringList{u"brave"_s},
        QStringList{u"chrome"_s},
        QStringList{u"chromium"_s},
        QStringList{u"microsoft"_s, u"edgemac"_s},
        QStringList{u"company"_s, u"thebrowser"_s, u"browser"_s},
        QStringList{u"vivaldi"_s},
        QStringList{u"opera"_s},
        QStringList{u"microsoft"_s, u"edge"_s},
    };
    const QStringList parts = identifierWords(bundleIdentifier);
    for (const QStringList& pattern : patterns) {
        for (qsizetype start = 0; start + pattern.size() <= parts.size(); ++start) {
            if (parts.mid(start, pattern.size()) == pattern)
                return true;
        }
    }
    return false;
}

bool CaptureService::containsWebContent(const std::vector<AXNode>& nodes)
{
    for (const AXNode& node : nodes) {
        if (node.role == u"AXWebArea"_s || containsWebContent(node.children))
            return true;
    }
    return false;
}

std::optional<QByteArray> CaptureService::pngData(const QImage& image)
{
    return encodePng(image);
}

}  // namespace corvalume
