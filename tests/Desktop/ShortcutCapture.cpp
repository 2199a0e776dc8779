/*
 * Drives the capture service through a real grab of the default capture shortcut, and gathers
 * helpers the desktop tests use to start browsers and find windows. The constructor grabs the
 * chord, and its callback captures the application of whatever window is active at that moment,
 * leaving the outcome in m_done. press() clears m_done, holds the chord through xdotool and polls
 * m_done until the callback has filled it. activateShowing() waits until a window is active and
 * its accessibility text reads as expected.
 */
#include "ShortcutCapture.h"

#include "DesktopSupport.h"

#include "Models/CaptureShortcut.h"
#include "Platform/WindowListEntry.h"
#include "Services/CaptureService.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace corvalume::desktop {

using namespace Qt::StringLiterals;

ShortcutCapture::ShortcutCapture() : m_services(realServices())
{
    const CaptureShortcut key = CaptureShortcut::defaultShortcut();
    // The capture runs on the pid of the window active at the press, not on a window given by the
    // caller, and its outcome is stored rather than returned, which is why press() has to poll.
    m_grab = m_hotKeys.grab(key.keyCode(), key.carbonModifiers(), [this] {
        const qint32 pid = static_cast<qint32>(windowPid(activeWindow()));
        m_services->captureService.capture(
            CaptureTarget{pid, u"Peer"_s, u"peer"_s}, {},
            [this](Result<CaptureResult, CaptureServiceError> done) { m_done = std::move(done); });
    });
}

ShortcutCapture::~ShortcutCapture()
{
    // The grab has an id only when it succeeded, so a failed grab releases nothing.
    if (m_grab.id)
        m_hotKeys.release(*m_grab.id);
}

std::optional<CaptureResult> ShortcutCapture::press()
{
    // Cleared first so that a result left by an earlier press is never taken as this one's.
    m_done.reset();
    // When the key-down cannot be sent, no capture is waited for; the key-up below is sent
    // whatever its exit code.
    if (runTool(u"xdotool"_s, {u"keydown"_s, u"ctrl+shift+2"_s}).exitCode != 0)
        return std::nullopt;
    QTest::qWait(100);
    runTool(u"xdotool"_s, {u"keyup"_s, u"ctrl+shift+2"_s});
    // m_done has three states: empty means the callback never ran, an error means the capture
    // failed, and otherwise it holds the result.
    if (!waitFor([&] { return m_done.has_value(); }, bound::reaction)) {
        std::fprintf(stderr, "No capture ended within %lld s of the shortcut\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound::reaction).count()));
        return std::nullopt;
    }
    if (!m_done->has_value()) {
        std::fprintf(stderr, "The capture failed: %s\n", qPrintable(m_done->error().description()));
        return std::nullopt;
    }
    return **m_done;
}

bool ShortcutCapture::activateShowing(quint32 window, const QString& text, const QStringList& hidden)
{
    // An office suite just started may drop the activation of a window while it settles, so the
    // window is activated again on each of four tries.
    const qint32 pid = static_cast<qint32>(windowPid(window));
    // Counts successful reads in a row; any failed read sets it back to zero.
    int answeredInARow = 0;
    const auto showingOnce = [&] {
        // Looked up as the capture does, with the window manager's active window.
        const std::vector<WindowListEntry> entries = m_services->windowList.windows(pid);
        // An entry is passed only when it is both active and this window; otherwise nullopt is
        // passed.
        const auto active = std::find_if(entries.begin(), entries.end(),
                                         [&](const WindowListEntry& e) { return e.active && e.id == window; });
        const auto snapshot = m_services->reader.snapshotFocusedWindow(
            pid, active == entries.end() ? std::nullopt : std::optional<WindowListEntry>(*active));
        if (!snapshot || !sameTitle(snapshot->title, windowName(window)))
            return false;
        std::optional<AccessibilityReadResult> read;
        m_services->reader.read(*snapshot, [&](AccessibilityReadResult r) { read = std::move(r); });
        // True only when the read answered in time, holds `text`, holds none of `hidden` and has
        // no warning containing "did not respond".
        return waitFor([&] { return read.has_value(); }, bound::accessibleAnswers) && read->text.contains(text)
            && std::none_of(hidden.begin(), hidden.end(), [&](const QString& t) { return read->text.contains(t); })
            && std::none_of(read->warnings.begin(), read->warnings.end(),
                            [](const QString& w) { return w.contains(u"did not respond"_s); });
    };
    const auto showing = [&] {
        // For example, reads that go true, false, true, true give counts 1, 0, 1, 2, so the wait
        // succeeds on the fourth read.
        answeredInARow = showingOnce() ? answeredInARow + 1 : 0;
        return answeredInARow >= 2;
    };
    // It must still be the active window once its text has been read: an office suite just started
    // may hand the focus back to the document it opened last.
    for (int tries = 0; tries < 4; ++tries) {
        // Reset on each try so that reads from an earlier activation do not count toward this one.
        answeredInARow = 0;
        if (activateWindow(window) && waitFor(showing, bound::accessibleAnswers) && activeWindow() == window)
            return true;
    }
    return false;
}

QStringList chromiumOptions(const QString& profile)
{
    return {u"--no-sandbox"_s, u"--no-first-run"_s, u"--disable-background-networking"_s,
            u"--disable-component-update"_s, u"--disable-sync"_s, u"--disable-gpu"_s, u"--disable-quic"_s,
            u"--user-data-dir="_s + profile, u"--force-renderer-accessibility"_s,
            // Its own store for passwords, not a keyring a desktop may have installed: a keyring's first
            // prompt takes the keyboard, and the shortcut with it.
            u"--password-store=basic"_s};
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    // A short write gives false as well as a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

bool writeFirefoxProfile(const QString& profile)
{
    return QDir().mkpath(profile) && writeFile(QDir(profile).filePath(u"user.js"_s), R"(
user_pref("accessibility.force_disabled", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.warnOnQuit", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("extensions.update.enabled", false);
)");
}

QStringList firefoxEnvironment()
{
    return {u"MOZ_DISABLE_CONTENT_SANDBOX=1"_s, u"MOZ_CRASHREPORTER_DISABLE=1"_s, u"GNOME_ACCESSIBILITY=1"_s};
}

QString windowName(quint32 window)
{
    // Trimmed to drop the line break that ends the tool's output.
    return QString::fromUtf8(runTool(u"xdotool"_s, {u"getwindowname"_s, QString::number(window)}).standardOutput)
        .trimmed();
}

std::vector<quint32> waitForWindows(qint64 pid, const QString& part, size_t count, std::chrono::milliseconds timeout)
{
    std::vector<quint32> found;
    (void)waitFor(
        [&] {
            // Cleared on each poll so a window that has stopped matching is dropped. The wait's
            // own result is ignored, so on time-out the partial list comes back and callers check
            // its size.
            found.clear();
            for (const quint32 w : clientWindows()) {
                if (windowPid(w) == pid && serverWindow(w).viewable && windowName(w).contains(part))
                    found.push_back(w);
            }
            // With ">=", more than `count` windows can be returned.
            return found.size() >= count;
        },
        timeout);
    return found;
}

QString describeCapture(const CaptureResult& result)
{
    // The text is cut to 2000 characters, and a missing window id is shown as 0.
    return u"window %1, warnings: %2\ntext:\n%3"_s.arg(result.windowID.value_or(0))
        .arg(result.warnings.join(u" | "_s), result.accessibilityText.left(2000));
}

}  // namespace corvalume::desktop
