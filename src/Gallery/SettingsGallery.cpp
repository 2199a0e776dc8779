// The settings page: scrolled from top to bottom, each section alone, the shortcut recorder idle,
// recording and explaining an invalid chord, the permission rows in each state, and a control of each
// kind holding the keyboard.
#include "Gallery/Gallery.h"

#include "Views/AutoCollapseSettingsView.h"
#include "Views/BatchCopySettingsView.h"
#include "Views/CaptureBehaviorSettingsView.h"
#include "Views/CaptureEmptyView.h"
#include "Views/NotchStyle.h"
#include "Views/NotchViewEnvironment.h"
#include "Views/SettingsControls.h"
#include "Views/ShortcutRecorderButton.h"
#include "Views/ShortcutSettingsView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// The page area of the expanded panel: 440 wide less the panel's side insets.
constexpr QSize settingsPageSize(412, 372);

// Gives each state the same starting store: the chosen permissions are put in the context, then
// the store refreshes them, the both-shift chord is offered only when accessibility is granted,
// every shortcut the store tries to register is reported as registered, and the capture settings
// are opened. Callers change the store only after this returns, so their changes win over these
// defaults.
void setUpStore(GalleryContext& context, bool accessibility = true, bool screenRecording = true)
{
    // Written before refreshPermissions() runs on the store, so the refresh sees the state this
    // gallery entry asks for.
    context.permissions.current = {.accessibility = accessibility, .screenRecording = screenRecording};
    CaptureStore& store = context.store();
    store.refreshPermissions();
    store.setBothShiftAvailable(accessibility);
    store.onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
    store.showCaptureSettings();
}

// Registers "settings/<name>" as the whole settings page at the panel's page size plus the
// holder's insets, on black. The page is built with the permissions given. With `noShortcut` set,
// neither the both-shift chord nor the recorded shortcut is available.
void addPage(Gallery& gallery, const QString& name, double scrollFraction, bool accessibility, bool screenRecording,
             bool noShortcut = false)
{
    gallery.add(u"settings/"_s + name, PageHolder::withInsets(settingsPageSize),
                [=](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    setUpStore(context, accessibility, screenRecording);
                    // Runs after setUpStore, which had set both-shift availability from
                    // `accessibility`, so this overrides it.
                    if (noShortcut) {
                        context.store().setBothShiftAvailable(false);
                        context.store().setShortcutAvailable(false);
                    }
                    auto* page = new CaptureEmptyView(context.store(), context.environment());
                    // Scrolling waits for the holder's callback rather than happening here.
                    return std::make_unique<PageHolder>(page, [page, scrollFraction] {
                        // Sizes the scrolled content first, so the scroll bar's maximum reflects
                        // the full page height.
                        page->widget()->adjustSize();
                        QScrollBar* bar = page->verticalScrollBar();
                        // The offset is the maximum times the fraction, truncated: a maximum of
                        // 900 at 0.5 gives 450, and 1 lands on the very bottom.
                        bar->setValue(int(bar->maximum() * scrollFraction));
                    });
                },
                Qt::black);
}

// The settings page scrolled to `scrollFraction`, its window holding the keyboard on the control that
// `focus` picks: that control's focus ring.
void addFocus(Gallery& gallery, const QString& name, double scrollFraction,
              std::function<QWidget*(CaptureEmptyView&)> focus)
{
    // Same page and size as addPage with both permissions granted, named
    // "settings/keyboard-focus-<name>".
    gallery.add(u"settings/keyboard-focus-"_s + name, PageHolder::withInsets(settingsPageSize),
                [=](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    setUpStore(context);
                    auto* page = new CaptureEmptyView(context.store(), context.environment());
                    return std::make_unique<PageHolder>(page, [page, scrollFraction, focus] {
                        page->widget()->adjustSize();
                        // The window is made active before focus is set, so the control actually
                        // holds focus when the page is rendered. Tab as the reason matches how a
                        // keyboard user would reach it.
                        QApplication::setActiveWindow(page->window());
                        QWidget* control = focus(*page);
                        control->setFocus(Qt::TabFocusReason);
                        QScrollBar* bar = page->verticalScrollBar();
                        // Scrolled after focusing, so the fraction asked for is the offset that
                        // shows.
                        bar->setValue(int(bar->maximum() * scrollFraction));
                    });
                },
                Qt::black);
}

// Renders one settings section alone rather than the whole page, at the page width and the given
// height. `Section` must be constructible from the store alone. The optional `setUp` runs after
// the default store setup, so it can override any of those defaults. There is no callback, so
// nothing scrolls.
template <typename Section>
void addSection(Gallery& gallery, const QString& name, int height, std::function<void(GalleryContext&)> setUp = {})
{
    gallery.add(u"settings/section-"_s + name, PageHolder::withInsets(QSize(settingsPageSize.width(), height)),
                [setUp](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    setUpStore(context);
                    if (setUp)
                        setUp(context);
                    return std::make_unique<PageHolder>(new Section(context.store()));
                },
                Qt::black);
}

// The shortcut section after `act` worked on its recorder.
void addRecorder(Gallery& gallery, const QString& name, std::function<void(GalleryContext&, ShortcutRecorderButton*)> act)
{
    // The shortcut section alone, 170 high. `act` runs in the holder's callback and gets the
    // section's recorder. The callback keeps `context` by reference, so it must run while the
    // context that built the state is still alive.
    gallery.add(u"settings/recorder-"_s + name, PageHolder::withInsets(QSize(settingsPageSize.width(), 170)),
                [act](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    setUpStore(context);
                    auto* section = new ShortcutSettingsView(context.store());
                    return std::make_unique<PageHolder>(section, [&context, section, act] {
                        act(context, section->recorder());
                    });
                },
                Qt::black);
}

// Builds a key press whose native scan code is `xKeycode`, with native virtual key and native
// modifiers zero, and delivers it to the recorder synchronously.
void press(ShortcutRecorderButton* recorder, int key, Qt::KeyboardModifiers modifiers, quint32 xKeycode)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, xKeycode, 0, 0);
    QCoreApplication::sendEvent(recorder, &event);
}

}  // namespace

CORVALUME_GALLERY_STATES(Settings)
{
    addPage(gallery, u"page-top"_s, 0, true, true);
    addPage(gallery, u"page-middle"_s, 0.5, true, true);
    addPage(gallery, u"page-bottom"_s, 1, true, true);
    // The last four states all scroll to the bottom, where the permission rows are, and vary which
    // permissions are granted.
    addPage(gallery, u"page-bottom-permissions-missing"_s, 1, false, false);
    addPage(gallery, u"page-bottom-screen-recording-only"_s, 1, false, true);
    addPage(gallery, u"page-bottom-accessibility-only"_s, 1, true, false);
    // The sixth argument takes both the chord and the recorded shortcut away.
    addPage(gallery, u"page-bottom-no-usable-shortcut"_s, 1, true, true, true);

    // Finds a control by its object name anywhere under the page. findChild searches recursively.
    const auto named = [](const QString& objectName) {
        return [objectName](CaptureEmptyView& page) { return page.findChild<QWidget*>(objectName); };
    };
    // Picks the segment at `index` within the segmented control that has the given object name.
    const auto segment = [](const QString& picker, int index) {
        return [picker, index](CaptureEmptyView& page) -> QWidget* {
            return page.findChild<SegmentedControl*>(picker)->segment(index);
        };
    };
    addFocus(gallery, u"checkbox"_s, 0, named(u"settings.autoCollapse.enabled"_s));
    addFocus(gallery, u"delay-picker"_s, 0, segment(u"settings.autoCollapse.delay"_s, 1));
    addFocus(gallery, u"recorder"_s, 0, named(u"settings.shortcuts.recorder"_s));
    addFocus(gallery, u"style-picker"_s, 0.45, segment(u"settings.batch.style"_s, 0));
    addFocus(gallery, u"shutter-tile"_s, 0.6, named(u"settings.shutter.fujifilm-xt3"_s));
    addFocus(gallery, u"volume"_s, 0.75, named(u"settings.sounds.volume"_s));
    addFocus(gallery, u"refresh"_s, 1, named(u"settings.permissions.refresh"_s));

    addSection<AutoCollapseSettingsView>(gallery, u"auto-collapse"_s, 90);
    // The section with auto-collapse switched off and the delay set to 10.
    addSection<AutoCollapseSettingsView>(gallery, u"auto-collapse-off"_s, 90, [](GalleryContext& context) {
        context.store().setAutoCollapseEnabled(false);
        context.store().setAutoCollapseDelay(10);
    });
    addSection<CaptureBehaviorSettingsView>(gallery, u"capture-and-copy"_s, 260);
    addSection<BatchCopySettingsView>(gallery, u"multi-shot-context"_s, 140);
    addSection<BatchCopySettingsView>(gallery, u"multi-shot-context-full"_s, 140, [](GalleryContext& context) {
        context.store().setBatchContextStyle(BatchContextStyle::full);
    });
    addSection<ShortcutSettingsView>(gallery, u"shortcuts-unavailable"_s, 170, [](GalleryContext& context) {
        context.store().setShortcutAvailable(false);
    });
    // The error text together with shortcut availability switched off.
    addSection<ShortcutSettingsView>(gallery, u"shortcuts-registration-error"_s, 170, [](GalleryContext& context) {
        context.store().setShortcutError(
            u"The system could not register that shortcut (another application may be using it)."_s);
        context.store().setShortcutAvailable(false);
    });
    addSection<ShortcutSettingsView>(gallery, u"shortcuts-chord-unavailable"_s, 190, [](GalleryContext& context) {
        context.store().setBothShiftUnavailableReason(
            u"The X server cannot report keys system-wide (it has no RECORD extension)."_s);
    });

    addRecorder(gallery, u"idle"_s, [](GalleryContext&, ShortcutRecorderButton*) {});
    addRecorder(gallery, u"recording"_s, [](GalleryContext&, ShortcutRecorderButton* recorder) {
        recorder->beginRecording();
    });
    // One K press with no modifiers, made while recording; this is the input the "invalid-chord"
    // state shows.
    addRecorder(gallery, u"invalid-chord"_s, [](GalleryContext&, ShortcutRecorderButton* recorder) {
        recorder->beginRecording();
        press(recorder, Qt::Key_K, {}, 45);
    });
    // The same key with Control and Alt held.
    addRecorder(gallery, u"recorded"_s, [](GalleryContext&, ShortcutRecorderButton* recorder) {
        recorder->beginRecording();
        press(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);
    });
}
