// The shot shelf: empty, its drop prompt, one shot, eight shots with a selection, a hovered thumbnail, an
// incoming thumbnail; and the hover preview card with and without a screenshot, while its picture is
// decoding, and with the shadow a compositor shows around it.
#include "Gallery/Gallery.h"

#include "Presentation/ShelfThumbnailImages.h"
#include "Views/ShotHoverPreviewView.h"
#include "Views/ShotShelfCellView.h"
#include "Views/ShotShelfView.h"
#include "Windows/ShotHoverPreviewPanel.h"

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// addShelf indexes this list by shot number, so a shelf state can hold at most eight of these
// shots.
const QStringList apps{u"Safari"_s, u"Terminal"_s, u"Text Editor"_s, u"Mail"_s,
                       u"Calendar"_s, u"Files"_s, u"Music"_s, u"A very long application name"_s};

// The shelf after `setUp`, with its pictures decoded.
void addShelf(Gallery& gallery, const QString& name, int shots, std::function<void(GalleryContext&, ShotShelfView&)> setUp)
{
    // Registers "shelf/<name>" as the shelf, 412 wide at the shelf's own height, on black, holding
    // `shots` captures. `setUp` then works on the store or the view. The factory returns only once
    // every thumbnail has finished decoding.
    gallery.add(u"shelf/"_s + name, QSize(412, ShotShelfView::height),
                [shots, setUp](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    // Added from index shots − 1 down to 0, so the capture for apps[0] is put on
                    // the shelf last.
                    for (int i = shots - 1; i >= 0; --i) {
                        // Index 6 gets an empty size and no accessibility tree. Only the
                        // eight-shot state reaches that index.
                        CaptureResult capture = GalleryContext::capture(apps[i], apps[i] + u" window"_s,
                                                                        i == 6 ? QSize() : QSize(1440, 900));
                        if (i == 6)
                            capture.axTree.clear();
                        context.putOnShelf(capture);
                    }
                    CaptureStore& store = context.store();
                    store.showShelf();
                    auto shelf = std::make_unique<ShotShelfView>(store, context.environment());
                    shelf->resize(412, ShotShelfView::height);
                    // Runs before the decode wait below, so a thumbnail that setUp brings into
                    // view is also waited for.
                    setUp(context, *shelf);
                    for (const CaptureResult& capture : store.captures()) {
                        // For each capture, waits up to 200 ms for scheduler work and then drains
                        // the scheduler. This repeats until that capture no longer reports
                        // decoding, so the image shows real thumbnails.
                        while (shelf->images().isDecoding(capture.id)) {
                            context.scheduler.waitForWork(std::chrono::milliseconds(200));
                            context.scheduler.runUntilIdle();
                        }
                    }
                    return shelf;
                },
                Qt::black);
}

}  // namespace

CORVALUME_GALLERY_STATES(Shelf)
{
    addShelf(gallery, u"empty"_s, 0, [](GalleryContext&, ShotShelfView&) {});
    addShelf(gallery, u"drop-targeted"_s, 3, [](GalleryContext& c, ShotShelfView&) { c.store().setDropTargeted(true); });
    addShelf(gallery, u"one-shot"_s, 1, [](GalleryContext&, ShotShelfView&) {});
    // Clicks captures 2, 0 and 6 in turn, with the same two flags each time.
    addShelf(gallery, u"eight-shots-selected"_s, 8, [](GalleryContext& c, ShotShelfView&) {
        CaptureStore& store = c.store();
        store.handleShelfClick(store.captures()[2].id, true, false);
        store.handleShelfClick(store.captures()[0].id, true, false);
        store.handleShelfClick(store.captures()[6].id, true, false);
    });
    addShelf(gallery, u"hovered"_s, 4, [](GalleryContext& c, ShotShelfView& shelf) {
        // Marks the second capture as hovered, then moves the clock on by 1.
        shelf.hoverChanged(c.store().captures()[1].id, true);
        c.clock.advance(1);
    });
    // The hover card with a screenshot decoded at 592×332, on a dark backdrop.
    gallery.add(u"shelf/preview-card"_s, ShotHoverPreviewView::size, [](GalleryContext&) -> std::unique_ptr<QWidget> {
        const CaptureResult capture = GalleryContext::capture(u"Safari"_s, u"Corvalume — Release notes"_s);
        const QImage screenshot = ShelfThumbnailImages::decode(*capture.pngData, QSize(592, 332));
        return std::make_unique<ShotHoverPreviewView>(capture, screenshot, true, u"Copy shot"_s,
                                                      u"Click shot to open"_s);
    }, QColor(24, 24, 27));
    // A null image stands for the picture that has not finished decoding.
    gallery.add(u"shelf/preview-card-decoding"_s, ShotHoverPreviewView::size, [](GalleryContext&) -> std::unique_ptr<QWidget> {
        const CaptureResult capture = GalleryContext::capture(u"Safari"_s, u"Corvalume — Release notes"_s);
        return std::make_unique<ShotHoverPreviewView>(capture, QImage(), true, u"Copy shot"_s, u"Click shot to open"_s);
    }, QColor(24, 24, 27));
    // On a light desktop, where the shadow shows: the card at its place in the window, the margin around it.
    const QMargins margins = ShotHoverPreviewPanel::shadowMargins;
    // The image is the card plus the shadow margins on each side. The card is offset by the left
    // and top margins, so the shadow has room to spread all round it over the light grey backdrop.
    gallery.add(u"shelf/preview-card-shadow"_s, ShotHoverPreviewView::size.grownBy(margins),
                [margins](GalleryContext&) -> std::unique_ptr<QWidget> {
                    const CaptureResult capture = GalleryContext::capture(u"Safari"_s, u"Corvalume — Release notes"_s);
                    const QImage screenshot = ShelfThumbnailImages::decode(*capture.pngData, QSize(592, 332));
                    auto window = std::make_unique<QWidget>();
                    window->setAttribute(Qt::WA_TranslucentBackground);
                    auto* card = new ShotHoverPreviewView(capture, screenshot, true, u"Copy shot"_s,
                                                          u"Click shot to open"_s, window.get());
                    card->move(margins.left(), margins.top());
                    ShotHoverPreviewPanel::castShadow(*card);
                    return window;
                },
                QColor(0xc8, 0xcc, 0xd2));
    // A capture with no title and an empty size, shown with no screenshot at all and with the
    // other text for the click hint.
    gallery.add(u"shelf/preview-card-text"_s, ShotHoverPreviewView::size, [](GalleryContext&) -> std::unique_ptr<QWidget> {
        CaptureResult capture = GalleryContext::capture(u"Terminal"_s, QString(), QSize());
        return std::make_unique<ShotHoverPreviewView>(capture, std::nullopt, false, u"Copy shot"_s,
                                                      u"Click to select"_s);
    }, QColor(24, 24, 27));
}
