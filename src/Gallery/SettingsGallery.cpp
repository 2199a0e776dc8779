// The settings page: scrolled from top to bottom, each section alone, the shortcut recorder idle,
// recording and explaining an invalid chord, and the permission rows in each state.
#include "Gallery/Gallery.h"

#include "Views/AutoCollapseSettingsView.h"
#include "Views/BatchCopySettingsView.h"
#include "Views/CaptureBehaviorSettingsView.h"
#include "Views/CaptureEmptyView.h"
#include "Views/NotchStyle.h"
#include "Views/NotchViewEnvironment.h"
#include "Views/ShortcutRecorderButton.h"
#include "Views/ShortcutSettingsView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// The page area of the expanded panel: 440 wide less the panel's side insets.
constexpr QSize pageSize(412, 372);

void setUpStore(GalleryContext& context, bool accessibility = true, bool screenRecording = true)
{
    context.permissions.current = {.accessibility = accessibility, .screenRecording = screenRecording};
    CaptureStore& store = context.store();
    store.refreshPermissions();
    store.setBothShiftAvailable(accessibility);
    store.onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
    store.showCaptureSettings();
}

void addPage(Gallery& gallery, const QString& name, double scrollFraction, bool accessibility, bool screenRecording,
             bool noShortcut = false)
{
    gallery.add(u"settings/"_s + name, PageHolder::withInsets(pageSize),
                [=](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    setUpStore(context, accessibility, screenRecording);
                    if (noShortcut) {
                        context.store().setBothShiftAvailable(false);
                        context.store().setShortcutAvailable(false);
                    }
                    auto* page = new CaptureEmptyView(context.store(), context.environment());
                    return std::make_unique<PageHolder>(page, [page, scrollFraction] {
                        page->widget()->adjustSize();
                        QScrollBar* bar = page->verticalScrollBar();
                        bar->setValue(int(bar->maximum() * scrollFraction));
                    });
                },
                Qt::black);
}

template <typename Section>
void addSection(Gallery& gallery, const QString& name, int height, std::function<void(GalleryContext&)> setUp = {})
{
    gallery.add(u"settings/section-"_s + name, PageHolder::withInsets(QSize(pageSize.width(), height)),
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
    gallery.add(u"settings/recorder-"_s + name, PageHolder::withInsets(QSize(pageSize.width(), 170)),
                [act](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    setUpStore(context);
                    auto* section = new ShortcutSettingsView(context.store());
                    return std::make_unique<PageHolder>(section, [&context, section, act] {
                        act(context, section->recorder());
                    });
                },
                Qt::black);
}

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
    addPage(gallery, u"page-bottom-permissions-missing"_s, 1, false, false);
    addPage(gallery, u"page-bottom-screen-recording-only"_s, 1, false, true);
    addPage(gallery, u"page-bottom-accessibility-only"_s, 1, true, false);
    addPage(gallery, u"page-bottom-no-usable-shortcut"_s, 1, true, true, true);

    addSection<AutoCollapseSettingsView>(gallery, u"auto-collapse"_s, 90);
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
    addSection<ShortcutSettingsView>(gallery, u"shortcuts-registration-error"_s, 170, [](GalleryContext& context) {
        context.store().setShortcutError(
            u"The system could not register that shortcut (another application may be using it)."_s);
        context.store().setShortcutAvailable(false);
    });

    addRecorder(gallery, u"idle"_s, [](GalleryContext&, ShortcutRecorderButton*) {});
    addRecorder(gallery, u"recording"_s, [](GalleryContext&, ShortcutRecorderButton* recorder) {
        recorder->beginRecording();
    });
    addRecorder(gallery, u"invalid-chord"_s, [](GalleryContext&, ShortcutRecorderButton* recorder) {
        recorder->beginRecording();
        press(recorder, Qt::Key_K, {}, 45);
    });
    addRecorder(gallery, u"recorded"_s, [](GalleryContext&, ShortcutRecorderButton* recorder) {
        recorder->beginRecording();
        press(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);
    });
}
