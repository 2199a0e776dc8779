#pragma once

#include "Models/NotchPage.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace corvalume {

class CaptureStore;

// What the expanded notch layer (header, page and footer) shows, as plain functions of the store's state,
// so that it can be checked without a window.

// The store members the expanded layer reads, taken at one moment.
struct ExpandedNotchInputs {
    NotchPage page = NotchPage::shelf;
    bool isSelectingShots = false;
    qsizetype selectedShotCount = 0;
    bool isPreparingBatch = false;
    bool hasSelectedBatch = false;
    std::optional<QUuid> selectedCaptureID;  // the shot the detail page shows
    bool accessibilityGranted = false;
    bool screenRecordingGranted = false;
    bool hasAvailableCaptureShortcut = false;
    bool isRecordingShortcut = false;
    bool isCapturing = false;
    bool isLandingCapture = false;
    bool hasCaptures = false;
    QString captureHintLabel;
    QString captureHintHelp;

    static ExpandedNotchInputs read(const CaptureStore& store);
};

// One round glyph button of the header.
struct HeaderButtonContent {
    QString symbol;
    QString accessibleName;
    QString toolTip;  // empty: none
};

// The header row: [back] title <space> chip [settings] collapse.
struct NotchHeaderContent {
    bool showsBack = false;
    QString title;
    bool showsSettings = false;

    static HeaderButtonContent backButton();
    static HeaderButtonContent settingsButton();
    static HeaderButtonContent collapseButton();  // shown on every page
};

NotchHeaderContent notchHeader(NotchPage page);

// Which view fills the page area.
enum class ExpandedPageView { shelf, settings, detail };

struct ExpandedPageContent {
    ExpandedPageView view = ExpandedPageView::shelf;
    bool showsFooter = false;                // the shelf footer, on the shelf page only
    std::optional<QUuid> detailCaptureID;    // for ExpandedPageView::detail
    bool reviewingPermissions = true;        // the settings page always opens on its permissions
};

// The page for the store's page: the detail page falls back to the shelf, without footer, when there is
// no shot to show.
ExpandedPageContent expandedPage(const ExpandedNotchInputs& in);

// The selection can be copied: something selected and its batch prepared.
bool canCopyShelfSelection(const ExpandedNotchInputs& in);
// A capture or its landing is under way.
bool isCaptureBusy(const ExpandedNotchInputs& in);
// The status line of the capture footer.
QString shelfStatus(const ExpandedNotchInputs& in);

// The footer while shots are being selected: review button, hint, copy button.
struct SelectionFooterContent {
    bool reviewEnabled = false;  // accent when enabled, else dimmed
    QString hint;
    bool copyEnabled = false;    // black on the accent capsule when enabled, else dimmed on the subtle one
    QString copyText;
    QString copySymbol;
    QString copyAccessibleName;
    QString copyToolTip;

    static QString reviewText();
    static QString reviewSymbol();
    static QString reviewToolTip();
    static QString hintToolTip();
};

// The footer otherwise: what stands between the user and a capture, then the shelf hint.
struct CaptureFooterContent {
    enum class Slot { permissionPrompt, shortcutPrompt, statusLine };
    Slot slot = Slot::statusLine;
    QString text;
    QString symbol;          // empty: text only
    QString toolTip;         // empty: none
    QString accessibleName;  // empty: the text
    bool showsShelfHint = false;

    static QString shelfHint();
};

using ShelfFooterContent = std::variant<SelectionFooterContent, CaptureFooterContent>;

ShelfFooterContent shelfFooter(const ExpandedNotchInputs& in);
SelectionFooterContent selectionFooter(const ExpandedNotchInputs& in);
CaptureFooterContent captureFooter(const ExpandedNotchInputs& in);

}  // namespace corvalume
