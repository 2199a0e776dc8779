/*
 * Turns a copy of the capture store's state into everything the shelf strip draws.
 * ShotShelfInputs::from copies the store's values. ShotShelfContent::make derives the header, the
 * drop prompt, the accessibility texts and one cell per displayed capture, including the anchor
 * arguments each cell passes to the hover preview. ShelfThumbnailStyle::make maps a cell's flags
 * to its drawing, and reduceShelfHover keeps the hovered id as cells report entering and leaving.
 * None of this reads the store after from returns.
 */
#include "Presentation/ShotShelfContent.h"

#include "Stores/CaptureStore.h"
#include "Support/PlatformWords.h"
#include "Support/ShortTime.h"


using namespace Qt::StringLiterals;

namespace corvalume {

ShotShelfInputs ShotShelfInputs::from(const CaptureStore& store)
{
    ShotShelfInputs inputs;
    inputs.captures = store.captures();
    inputs.pendingCapture = store.pendingCapture();
    inputs.isLandingCapture = store.isLandingCapture();
    inputs.isDropTargeted = store.isDropTargeted();
    inputs.isSelectingShots = store.isSelectingShots();
    inputs.selectedShotIDs = store.selectedShotIDs();
    // Keeps the order selectedShelfCaptures yields; make numbers the selection badges from it.
    for (const CaptureResult& capture : store.selectedShelfCaptures())
        inputs.selectedShelfIDs.push_back(capture.id);
    inputs.selectedID = store.selectedID();
    inputs.isExpanded = store.isExpanded();
    inputs.page = store.page();
    inputs.isCapturing = store.isCapturing();
    inputs.isImporting = store.isImporting();
    inputs.isPreparingBatch = store.isPreparingBatch();
    inputs.hasSelectedBatch = store.selectedBatch().has_value();
    return inputs;
}

bool ShotShelfContent::canPreviewWith(const ShotShelfInputs& in)
{
    // Every condition must hold; a capture, an import, a landing or a drag over the panel turns
    // previews off.
    return in.isExpanded && in.page == NotchPage::shelf && !in.isCapturing && !in.isLandingCapture
        && !in.isImporting && !in.isDropTargeted;
}

std::vector<CaptureResult> ShotShelfContent::displayedCaptures(const ShotShelfInputs& in)
{
    // Outside a landing, or with no pending capture, the stored captures show unchanged.
    if (!in.isLandingCapture || !in.pendingCapture)
        return in.captures;
    // The incoming capture goes first and its id is skipped among the stored ones, so it never
    // appears twice.
    std::vector<CaptureResult> displayed{*in.pendingCapture};
    for (const CaptureResult& capture : in.captures) {
        if (capture.id != in.pendingCapture->id)
            displayed.push_back(capture);
    }
    return displayed;
}

QString ShotShelfContent::copyLabel(bool selecting, qsizetype selectedCount)
{
    if (!selecting || selectedCount <= 0)
        return u"Copy shot"_s;
    // 3 gives "Copy 3 shots"; 1 gives "Copy 1 shot".
    return u"Copy %1 %2"_s.arg(selectedCount).arg(selectedCount == 1 ? u"shot"_s : u"shots"_s);
}

ShotShelfContent ShotShelfContent::make(const ShotShelfInputs& in, const std::optional<QUuid>& hoveredID)
{
    ShotShelfContent content;
    content.targeted = in.isDropTargeted;
    content.canPreview = canPreviewWith(in);
    const std::vector<CaptureResult> displayed = displayedCaptures(in);
    const std::optional<QUuid> incomingID =
        in.isLandingCapture && in.pendingCapture ? std::optional(in.pendingCapture->id) : std::nullopt;
    // The prompt replaces the cells when a drag is over the panel and nothing is landing, or when
    // nothing is displayed.
    content.showsDropPrompt = (in.isDropTargeted && !in.isLandingCapture) || displayed.empty();
    for (const CaptureResult& capture : displayed)
        content.displayedIDs.push_back(capture.id);

    const qsizetype selectedCount = in.selectedShotIDs.size();
    if (in.isSelectingShots) {
        content.headerSymbol = u"checkmark.circle"_s;
        content.headerTitle = u"%1 SELECTED"_s.arg(selectedCount);
        content.actions = {{u"All"_s, u"Select every shot on the shelf"_s, ShotShelfAction::Operation::selectAll},
                           {u"Done"_s, u"Finish selecting shots"_s, ShotShelfAction::Operation::endSelection}};
    } else {
        content.headerSymbol = u"tray"_s;
        content.headerTitle = u"SHOT SHELF"_s;
        // Counts the stored captures, not the displayed ones, which may include an incoming
        // capture.
        content.headerCount = QString::number(in.captures.size());
        // Select appears only once there is a shot to select.
        if (!in.captures.empty())
            content.actions = {{u"Select"_s, u"Select multiple shots to copy together"_s,
                                ShotShelfAction::Operation::beginSelection}};
    }

    const bool promptTargeted = in.isDropTargeted && !in.isLandingCapture;
    content.promptSymbol = promptTargeted ? u"arrow.down.to.line"_s : u"rectangle.on.rectangle"_s;
    content.promptTitle = promptTargeted ? u"Release to add to your shelf"_s : u"Drop Vistrels here"_s;
    content.promptDetail = u"Screenshot + context, together"_s;

    content.accessibleName = u"Shot shelf, %1 saved shots"_s.arg(in.captures.size());
    content.accessibleHint =
        in.isSelectingShots
            ? u"Click shots to select them. Hover any shot and press %1 to copy your selection. Shift-click selects a range."_s
                  .arg(words::copyShortcut)
            : u"Drop Vistrels here. Hover a shot and press %1 to copy it; click to open its screenshot and context. Use Select to copy multiple shots."_s
                  .arg(words::copyShortcut);

    // While the prompt shows, cells stay empty but displayedIDs is already filled.
    if (content.showsDropPrompt)
        return content;

    // Outside selection, copy is always enabled. In selection it needs a selected shot, a selected
    // batch, and no batch being prepared.
    const bool copyEnabled =
        !in.isSelectingShots || (selectedCount > 0 && !in.isPreparingBatch && in.hasSelectedBatch);
    const QString copy = copyLabel(in.isSelectingShots, selectedCount);
    const QString click = in.isSelectingShots ? u"Click to select"_s : u"Click shot to open"_s;
    for (const CaptureResult& capture : displayed) {
        ShotShelfCell cell;
        cell.capture = capture;
        cell.isIncoming = incomingID == capture.id;
        if (in.isSelectingShots) {
            // isSelected comes from the set. The badge number comes from the ordered list: with
            // [B, D], cell D is at index 1 and reads 2.
            cell.isSelected = in.selectedShotIDs.contains(capture.id);
            const auto at = std::find(in.selectedShelfIDs.begin(), in.selectedShelfIDs.end(), capture.id);
            if (at != in.selectedShelfIDs.end())
                cell.selectionNumber = int(at - in.selectedShelfIDs.begin()) + 1;
        } else {
            // Outside selection the highlighted cell is selectedID or, with none, the newest
            // stored capture.
            cell.isSelected = in.selectedID ? *in.selectedID == capture.id
                                            : !in.captures.empty() && in.captures.front().id == capture.id;
        }
        // Hover is drawn only while previews are possible, so a leftover hoveredID shows nothing
        // during a drag or a capture.
        cell.isHovered = content.canPreview && hoveredID == capture.id;
        // The incoming cell gets no remove name, matching its lack of a remove control.
        if (cell.isIncoming) {
            cell.accessibleName = u"Incoming %1 shot"_s.arg(capture.appName);
        } else {
            cell.accessibleName = u"%1, captured %2"_s.arg(capture.appName, shortTimeText(capture.date));
            cell.removeAccessibleName = u"Remove %1 shot from shelf"_s.arg(capture.appName);
        }
        if (in.isSelectingShots) {
            cell.accessibleValue =
                cell.selectionNumber ? u"Selected shot %1"_s.arg(*cell.selectionNumber) : u"Not selected"_s;
            cell.accessibleHint = u"Click to toggle selection; Shift-click to select a range"_s;
        } else {
            cell.accessibleHint = u"Click to open details; %1 to start selecting shots"_s.arg(words::modifierClick);
        }
        // The incoming cell's anchor is disabled, so it never opens a preview.
        cell.anchor = {content.canPreview && !cell.isIncoming, copyEnabled, copy, click};
        content.cells.push_back(std::move(cell));
    }
    return content;
}

ShelfThumbnailStyle ShelfThumbnailStyle::make(bool isSelected, bool isHovered, bool isIncoming,
                                              std::optional<int> selectionNumber, bool hasTree)
{
    ShelfThumbnailStyle style;
    // An incoming cell gets a faint picture and a dashed accent border at 0.45. A selected or
    // hovered cell gets a full accent border 1.5 wide. Any other cell gets a faint white border 1
    // wide.
    style.pictureOpacity = isIncoming ? 0.16 : 1;
    style.tintOpacity = isHovered ? 0.1 : 0;
    if (isIncoming) {
        style.borderIsAccent = true;
        style.borderOpacity = 0.45;
    } else if (isSelected || isHovered) {
        style.borderIsAccent = true;
        style.borderOpacity = 1;
    } else {
        style.borderIsAccent = false;
        style.borderOpacity = 0.13;
    }
    style.borderWidth = (isSelected || isHovered) && !isIncoming ? 1.5 : 1;
    style.dashedBorder = isIncoming;
    // A badge needs a selection number and a cell that is not incoming.
    style.showsBadge = selectionNumber.has_value() && !isIncoming;
    style.placeholderSymbol = hasTree ? u"list.bullet.indent"_s : u"doc.text"_s;
    return style;
}

std::optional<QUuid> reduceShelfHover(const std::optional<QUuid>& hoveredID, const QUuid& cellID, bool hovering)
{
    if (hovering)
        return cellID;
    // Entering always takes the hover. Leaving clears it only if it still names this cell: with B
    // hovered, a late leave from A keeps B.
    return hoveredID == cellID ? std::nullopt : hoveredID;
}

}  // namespace corvalume
