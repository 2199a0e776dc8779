// The floating capture card: its live content while the capture is read, once complete, and for a
// screenshot that does not decode; and the transition view at the entrance's flash and through the landing,
// down to the thumbnail's size.
#include "Gallery/Gallery.h"

#include "Support/ScreenshotImage.h"
#include "Views/CaptureCardTransitionView.h"
#include "Views/CaptureCardView.h"

#include <QCoreApplication>
#include <QPainter>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// Builds a CaptureCardView for `capture`; with `capturing`, it first sets a fake frontmost
// application and starts a capture through the store, so the card shows an unfinished read.
// Without PNG data the screenshot is a null image.
std::unique_ptr<QWidget> card(GalleryContext& context, const CaptureResult& capture, bool capturing)
{
    if (capturing) {
        // A capture request that the fake service holds open.
        context.frontApplications.frontmost
            = RunningApplication{qint32(QCoreApplication::applicationPid()) + 1000, true, u"Notes"_s, u"org.example.notes"_s};
        // The frontmost application set above carries this process's pid plus 1000, so it is never
        // this process itself.
        context.store().captureFrontmost();
    }
    auto view = std::make_unique<CaptureCardView>(context.store());
    // Decoded with the size 536×436, twice each side of the 268×218 card.
    const QImage screenshot = capture.pngData ? ScreenshotImage::decode(*capture.pngData, {536, 436}) : QImage();
    view->setCapture(capture, screenshot, {}, {});
    return view;
}

// Builds a transition view from a live card's snapshot and the decoded screenshot; the states
// below pass `progress` and `flash` between 0 and 1.
std::unique_ptr<QWidget> transition(GalleryContext& context, CaptureCardTransition::Style style, double progress,
                                    double flash)
{
    const CaptureResult capture = GalleryContext::capture(u"Notes"_s, u"Groceries"_s);
    // `live` exists only in this function: the transition view is given its 268×218 snapshot, not
    // the widget.
    CaptureCardView live(context.store());
    live.setCapture(capture, ScreenshotImage::decode(*capture.pngData, {536, 436}), {}, {});
    auto view = std::make_unique<CaptureCardTransitionView>();
    view->setCardImage(CaptureCardTransitionView::snapshot(live, {268, 218}));
    view->setScreenshot(ScreenshotImage::decode(*capture.pngData, {536, 436}));
    view->setStyle(style);
    view->setProgress(progress);
    view->setFlash(flash);
    return view;
}

}  // namespace

// Each state pairs a name and a size with a builder that receives the gallery's context.
CORVALUME_GALLERY_STATES(CaptureCard)
{
    gallery.add(u"card/early"_s, {268, 218}, [](GalleryContext& context) {
        CaptureResult capture = GalleryContext::capture(u"Notes"_s, u"Groceries for the week"_s);
        // Clearing both texts leaves the card with nothing read yet, as early in a capture.
        capture.axTree.clear();
        capture.accessibilityText.clear();
        return card(context, capture, true);
    });
    gallery.add(u"card/completed-with-warnings"_s, {268, 218}, [](GalleryContext& context) {
        // Two warnings and a title too long for one line fill the completed card.
        CaptureResult capture = GalleryContext::capture(
            u"Text Editor"_s, u"A very long window title that does not fit on the card's single line.txt"_s);
        capture.warnings = {u"Accessibility text was cut at 250,000 characters."_s,
                            u"Some elements did not answer in time."_s};
        return card(context, capture, false);
    });
    gallery.add(u"card/undecodable-png"_s, {268, 218}, [](GalleryContext& context) {
        CaptureResult capture = GalleryContext::capture(u"Viewer"_s, QString());
        // Bytes no decoder reads, for the card's state without a screenshot.
        capture.pngData = QByteArray("not a PNG at all");
        return card(context, capture, false);
    });
    gallery.add(u"card/text-only"_s, {268, 218}, [](GalleryContext& context) {
        return card(context, GalleryContext::capture(u"Terminal"_s, u"bash"_s, QSize()), false);
    });
    gallery.add(u"card/transition-entrance-flash"_s, {268, 218}, [](GalleryContext& context) {
        // Progress 0 with flash 1: the entrance's first frame at full flash.
        return transition(context, CaptureCardTransition::Style::entrance, 0, 1);
    });
    gallery.add(u"card/transition-entrance-crossfade"_s, {268, 218}, [](GalleryContext& context) {
        // Progress 0.81 with the flash over: late in the entrance.
        return transition(context, CaptureCardTransition::Style::entrance, 0.81, 0);
    });
    gallery.add(u"card/transition-landing"_s, {268, 218}, [](GalleryContext& context) {
        // Through the landing the size shrinks with progress: 268×218 at 0.3, 164×129 at 0.5,
        // 70×36 at 1.
        return transition(context, CaptureCardTransition::Style::landing, 0.3, 0);
    });
    // The card shrinks with its window on the way into the shelf: halfway, and on the thumbnail's slot.
    gallery.add(u"card/transition-landing-halfway"_s, {164, 129}, [](GalleryContext& context) {
        return transition(context, CaptureCardTransition::Style::landing, 0.5, 0);
    });
    gallery.add(u"card/transition-landing-on-the-slot"_s, {70, 36}, [](GalleryContext& context) {
        return transition(context, CaptureCardTransition::Style::landing, 1, 0);
    });
}
