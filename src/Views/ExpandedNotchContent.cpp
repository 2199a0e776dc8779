/*
 * Turns a one-moment snapshot of the capture store into the text, symbols and flags of the
 * expanded notch's header, page and footer, without touching any widget. ExpandedNotchInputs::read
 * copies the store's state once. notchHeader, expandedPage and shelfFooter then each derive their
 * part from that snapshot alone, so the same inputs always give the same content. shelfFooter
 * picks the selection footer or the capture footer, and both rely on the small predicates
 * canCopyShelfSelection, isCaptureBusy and shelfStatus.
 */
#include "Views/ExpandedNotchContent.h"

#include "Stores/CaptureStore.h"
#include "Support/PlatformWords.h"

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// "shot" or "shots" after a count.
QString shotWord(qsizetype count)
{
    // Only a count of exactly 1 takes the singular, so 0 gives "shots", as in "Copy 0 shots".
    return count == 1 ? u"shot"_s : u"shots"_s;
}

}  // namespace

// Copies each value through the store's getters into a fresh struct, so the content functions
// never query the store themselves.
ExpandedNotchInputs ExpandedNotchInputs::read(const CaptureStore& store)
{
    ExpandedNotchInputs in;
    in.page = store.page();
    in.isSelectingShots = store.isSelectingShots();
    in.selectedShotCount = store.selectedShotCount();
    in.isPreparingBatch = store.isPreparingBatch();
    in.hasSelectedBatch = store.selectedBatch().has_value();
    // Only the id of the selected capture is kept; it stays empty when the store has no selection,
    // and expandedPage relies on that.
    if (const std::optional<CaptureResult> selected = store.selectedCapture())
        in.selectedCaptureID = selected->id;
    in.accessibilityGranted = store.accessibilityGranted();
    in.screenRecordingGranted = store.screenRecordingGranted();
    in.hasAvailableCaptureShortcut = store.hasAvailableCaptureShortcut();
    in.isRecordingShortcut = store.isRecordingShortcut();
    in.isCapturing = store.isCapturing();
    in.isLandingCapture = store.isLandingCapture();
    // Only whether the list is empty is kept, not the captures themselves.
    in.hasCaptures = !store.captures().empty();
    in.captureHintLabel = store.captureHintLabel();
    in.captureHintHelp = store.captureHintHelp();
    return in;
}

// --- Header

HeaderButtonContent NotchHeaderContent::backButton()
{
    return {u"chevron.left"_s, u"Back to shot shelf"_s, u"Back to shot shelf"_s};
}

HeaderButtonContent NotchHeaderContent::settingsButton()
{
    return {u"slider.horizontal.3"_s, u"Corvalume settings"_s, u"Capture shortcut and permissions"_s};
}

HeaderButtonContent NotchHeaderContent::collapseButton()
{
    return {u"chevron.up"_s, u"Collapse Corvalume"_s, {}};
}

// Back shows on every page except the shelf, and settings on every page except settings. For
// example, the detail page shows both, and the shelf page shows only settings.
NotchHeaderContent notchHeader(NotchPage page)
{
    NotchHeaderContent header;
    header.showsBack = page != NotchPage::shelf;
    header.showsSettings = page != NotchPage::settings;
    switch (page) {
    case NotchPage::shelf:
        header.title = u"Corvalume"_s;
        break;
    case NotchPage::settings:
        header.title = u"Settings"_s;
        break;
    case NotchPage::detail:
        header.title = u"Shot details"_s;
        break;
    }
    return header;
}

// --- Page

ExpandedPageContent expandedPage(const ExpandedNotchInputs& in)
{
    ExpandedPageContent content;
    switch (in.page) {
    case NotchPage::shelf:
        content.view = ExpandedPageView::shelf;
        content.showsFooter = true;
        break;
    case NotchPage::settings:
        content.view = ExpandedPageView::settings;
        break;
    case NotchPage::detail:
        // A detail page without a selected shot falls back to the shelf view but leaves
        // showsFooter false, so the shelf appears without a footer.
        if (in.selectedCaptureID) {
            content.view = ExpandedPageView::detail;
            content.detailCaptureID = in.selectedCaptureID;
        } else {
            content.view = ExpandedPageView::shelf;
        }
        break;
    }
    return content;
}

// --- Footers

bool canCopyShelfSelection(const ExpandedNotchInputs& in)
{
    // A count of zero or less, or a batch still being prepared, blocks copying even when an
    // earlier batch exists; hasSelectedBatch decides only after both checks.
    if (in.selectedShotCount <= 0)
        return false;
    if (in.isPreparingBatch)
        return false;
    return in.hasSelectedBatch;
}

bool isCaptureBusy(const ExpandedNotchInputs& in)
{
    return in.isCapturing || in.isLandingCapture;
}

QString shelfStatus(const ExpandedNotchInputs& in)
{
    // Capturing is checked before landing, so when both are set the line reads "Reading app
    // context…".
    if (in.isCapturing)
        return u"Reading app context\u2026"_s;
    if (in.isLandingCapture)
        return u"Adding to shelf\u2026"_s;
    // The hint label is prefixed verbatim: a label "F5" gives "F5 to capture".
    return in.captureHintLabel + u" to capture"_s;
}

QString SelectionFooterContent::reviewText()
{
    return u"Review context"_s;
}

QString SelectionFooterContent::reviewSymbol()
{
    return u"doc.text.magnifyingglass"_s;
}

QString SelectionFooterContent::reviewToolTip()
{
    return u"Review the context and image count that will be copied"_s;
}

QString SelectionFooterContent::hintToolTip()
{
    // %1 is filled with words::copyShortcut, the same text the selection hint uses.
    return u"Hover any shot and press %1 to copy your selection"_s.arg(words::copyShortcut);
}

QString CaptureFooterContent::shelfHint()
{
    return u"Hover to preview \u00b7 Click to open"_s;
}

SelectionFooterContent selectionFooter(const ExpandedNotchInputs& in)
{
    const qsizetype n = in.selectedShotCount;
    SelectionFooterContent footer;
    footer.reviewEnabled = n > 0;
    // With nothing selected the hint asks for shots. While a batch is being prepared the hint
    // stays empty. Otherwise it names the copy shortcut.
    if (n <= 0)
        footer.hint = u"Choose shots above"_s;
    else if (!in.isPreparingBatch)
        footer.hint = u"%1 copies selection"_s.arg(words::copyShortcut);

    footer.copyEnabled = canCopyShelfSelection(in);
    // While preparing, the copy button's whole label, symbol and descriptions are replaced, but
    // copyEnabled still comes from canCopyShelfSelection, which is false in that state.
    if (in.isPreparingBatch) {
        footer.copyText = u"Preparing\u2026"_s;
        footer.copySymbol = u"clock"_s;
        footer.copyAccessibleName = u"Preparing selected shot context"_s;
        footer.copyToolTip = u"Preparing the selected shots for copying"_s;
    } else {
        // With n = 3 this gives "Copy 3 shots" and "Copy 3 selected shots with context"; with n =
        // 1, "Copy 1 shot".
        footer.copyText = u"Copy %1 %2"_s.arg(n).arg(shotWord(n));
        footer.copySymbol = u"doc.on.doc"_s;
        footer.copyAccessibleName = u"Copy %1 selected %2 with context"_s.arg(n).arg(shotWord(n));
        footer.copyToolTip = u"Copy every selected screenshot with its labeled context"_s;
    }
    return footer;
}

CaptureFooterContent captureFooter(const ExpandedNotchInputs& in)
{
    using Slot = CaptureFooterContent::Slot;
    CaptureFooterContent footer;
    const bool busy = isCaptureBusy(in);
    // Checked in order: both permissions must be granted first. Next comes a missing shortcut, but
    // only when none is being recorded, so recording a new shortcut already shows the status line.
    // Only then does the status line show.
    if (!(in.accessibilityGranted && in.screenRecordingGranted)) {
        footer.slot = Slot::permissionPrompt;
        footer.text = u"Set up capture permissions"_s;
        footer.symbol = u"lock.open"_s;
    } else if (!in.hasAvailableCaptureShortcut && !in.isRecordingShortcut) {
        footer.slot = Slot::shortcutPrompt;
        footer.text = u"Set a capture shortcut"_s;
    } else {
        footer.slot = Slot::statusLine;
        footer.text = shelfStatus(in);
        // While busy, the status line shows a viewfinder, and its tooltip repeats the status text.
        // When idle, it shows a keyboard, and the tooltip carries the hint help. The accessible
        // name always copies the tooltip.
        footer.symbol = busy ? u"viewfinder"_s : u"keyboard"_s;
        footer.toolTip = busy ? footer.text : in.captureHintHelp;
        footer.accessibleName = footer.toolTip;
    }
    // The shelf hint is decided apart from the slot: it is hidden while a capture is busy or when
    // the shelf holds no captures.
    footer.showsShelfHint = in.hasCaptures && !busy;
    return footer;
}

ShelfFooterContent shelfFooter(const ExpandedNotchInputs& in)
{
    // Selecting shots always gives the selection footer, even with zero shots chosen; that case
    // shows the "Choose shots above" hint.
    if (in.isSelectingShots)
        return selectionFooter(in);
    return captureFooter(in);
}

}  // namespace corvalume
