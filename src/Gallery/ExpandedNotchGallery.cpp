// The expanded notch: each page with its header, both footers in their forms, the notice chip per kind
// and the notice details.
#include "Gallery/Gallery.h"

#include "Views/ExpandedNotchView.h"
#include "Views/NotchStyle.h"
#include "Views/Popover.h"
#include "Views/StatusNoticeView.h"

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// The shot has no screenshot and no tree, but keeps the accessibility text from capture().
CaptureResult textShot(const QString& app)
{
    CaptureResult capture = GalleryContext::capture(app, app + u" window"_s, QSize());
    capture.axTree.clear();
    return capture;
}

// The expanded layer of `page` under a 32-high strip, after `setUp` put the store in its state.
void addPage(Gallery& gallery, const QString& name, NotchPage page, std::function<void(GalleryContext&)> setUp)
{
    // The height is the expanded size less the 32-high strip, truncated to whole pixels; a 440 ×
    // 180 size would give 440 × 148.
    const QSizeF size = NotchStyle::expandedSize(page);
    gallery.add(u"notch-expanded/"_s + name, QSize(int(size.width()), int(size.height()) - 32),
                [setUp](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    // Each render sets the frontmost application, refreshes permissions and shows
                    // the shelf before setUp. setUp can therefore override any of these, as the
                    // settings and detail states do.
                    context.frontApplications.frontmost = RunningApplication{4242, true, u"Editor"_s, u"editor"_s};
                    CaptureStore& store = context.store();
                    store.refreshPermissions();
                    store.showShelf();
                    setUp(context);
                    return std::make_unique<ExpandedNotchView>(store, context.environment());
                },
                Qt::black);
}

void addChip(Gallery& gallery, const QString& name, std::function<void(CaptureStore&)> raise)
{
    // The view is sized to the chip's own constants, and raise puts the store in its state before
    // the view is built.
    gallery.add(u"notch-chip/"_s + name, QSize(StatusNoticeView::width, StatusNoticeView::height),
                [raise](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    raise(context.store());
                    return std::make_unique<StatusNoticeView>(context.store(), context.environment());
                },
                Qt::black);
}

// The notice is made when the state renders: registration runs during static initialisation.
void addDetails(Gallery& gallery, const QString& name, QSize size, std::function<StatusNotice()> notice)
{
    gallery.add(u"notch-chip/"_s + name, size, [notice](GalleryContext& context) -> std::unique_ptr<QWidget> {
        auto popover = std::make_unique<Popover>();
        // The details get the context's file revealer and an empty callback. After open() places
        // the popover against a 1920 × 1080 screen, move(0, 0) puts it at the state's origin.
        popover->setContent(StatusNoticeView::makeDetails(notice(), context.fileRevealer, [] {}));
        popover->open(QRect(140, 0, 30, 20), QRect(0, 0, 1920, 1080));
        popover->move(0, 0);
        return popover;
    });
}

}  // namespace

CORVALUME_GALLERY_STATES(ExpandedNotch)
{
    addPage(gallery, u"shelf-empty"_s, NotchPage::shelf, [](GalleryContext&) {});
    addPage(gallery, u"shelf-with-shots"_s, NotchPage::shelf, [](GalleryContext& context) {
        context.putOnShelf(textShot(u"Mail"_s));
        context.store().setStatusMessage(u"Mail shot copied."_s);
    });
    addPage(gallery, u"shelf-permissions-missing"_s, NotchPage::shelf, [](GalleryContext& context) {
        // The store already exists from addPage, so it is told to refresh after the permissions
        // change; screen recording is off here.
        context.permissions.current = {.accessibility = true, .screenRecording = false};
        context.store().refreshPermissions();
    });
    addPage(gallery, u"shelf-shortcut-missing"_s, NotchPage::shelf, [](GalleryContext& context) {
        context.store().setShortcutAvailable(false);
    });
    addPage(gallery, u"shelf-capturing"_s, NotchPage::shelf, [](GalleryContext& context) {
        context.putOnShelf(textShot(u"Mail"_s));
        context.store().captureFrontmost();
    });
    addPage(gallery, u"selection-nothing-selected"_s, NotchPage::shelf, [](GalleryContext& context) {
        context.putOnShelf(textShot(u"Mail"_s));
        context.store().beginShelfSelection();
    });
    addPage(gallery, u"selection-ready"_s, NotchPage::shelf, [](GalleryContext& context) {
        context.putOnShelf(textShot(u"Mail"_s));
        context.putOnShelf(textShot(u"Notes"_s));
        context.store().beginShelfSelection();
        context.store().selectAllShelfShots();
    });
    addPage(gallery, u"selection-preparing"_s, NotchPage::shelf, [](GalleryContext& context) {
        // Unlike selection-ready, this shot has the default screenshot.
        context.putOnShelf(GalleryContext::capture(u"Browser"_s, u"Docs"_s));
        context.store().beginShelfSelection();
        context.store().selectAllShelfShots();
    });
    addPage(gallery, u"settings"_s, NotchPage::settings, [](GalleryContext& context) {
        context.store().showCaptureSettings();
    });
    addPage(gallery, u"detail"_s, NotchPage::detail, [](GalleryContext& context) {
        const CaptureResult shot = textShot(u"Mail"_s);
        context.putOnShelf(shot);
        // The shot is shelved before showCaptureDetail is given its id.
        context.store().showCaptureDetail(shot.id);
    });

    // The badge state raises nothing on the fresh store.
    addChip(gallery, u"badge"_s, [](CaptureStore&) {});
    addChip(gallery, u"success"_s, [](CaptureStore& store) { store.setStatusMessage(u"Mail shot copied."_s); });
    addChip(gallery, u"info"_s, [](CaptureStore& store) { store.setStatusMessage(u"Adding dropped Vistrel\u2026"_s); });
    addChip(gallery, u"error"_s, [](CaptureStore& store) { store.reportError(u"Could not copy the capture."_s); });

    addDetails(gallery, u"details-export"_s, {312, 150}, [] {
        // No kind is given, and a local file URL comes with the message.
        return StatusNotice(u"Exported to Mail 2026-12-14 09.30.00."_s, std::nullopt,
                            QUrl::fromLocalFile(u"/home/user/Exports/Mail 2026-12-14 09.30.00"_s));
    });
    addDetails(gallery, u"details-long-error"_s, {312, 300}, [] {
        // The first line has markup and an ampersand, followed by a sentence repeated twelve
        // times, and the notice is marked as an error.
        return StatusNotice(u"Could not read the window <b>Inbox</b> & its tree.\n"_s
                                + u"The application did not answer the accessibility request in time. "_s.repeated(12),
                            StatusNotice::Kind::error);
    });
}
