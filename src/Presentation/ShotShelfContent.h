#pragma once

#include "Models/CaptureResult.h"
#include "Models/NotchPage.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace corvalume {

class CaptureStore;

// What the shot shelf reads of the store, copied out so the shelf's content is a plain function of it.
struct ShotShelfInputs {
    std::vector<CaptureResult> captures;  // newest first
    std::optional<CaptureResult> pendingCapture;
    bool isLandingCapture = false;
    bool isDropTargeted = false;
    bool isSelectingShots = false;
    QSet<QUuid> selectedShotIDs;
    std::vector<QUuid> selectedShelfIDs;  // the selected shots in shelf order
    std::optional<QUuid> selectedID;
    bool isExpanded = false;
    NotchPage page = NotchPage::shelf;
    bool isCapturing = false;
    bool isImporting = false;
    bool isPreparingBatch = false;
    bool hasSelectedBatch = false;

    static ShotShelfInputs from(const CaptureStore& store);
};

// The arguments the shelf gives the hover anchor of one cell.
struct ShotHoverAnchorArguments {
    bool isEnabled = false;
    bool isCopyEnabled = true;
    QString copyLabel;
    QString clickLabel;

    bool operator==(const ShotHoverAnchorArguments&) const = default;
};

// One thumbnail of the row.
struct ShotShelfCell {
    CaptureResult capture;
    bool isIncoming = false;
    bool isSelected = false;
    std::optional<int> selectionNumber;  // only in selection mode
    bool isHovered = false;
    QString accessibleName;
    QString accessibleValue;
    QString accessibleHint;
    QString removeAccessibleName;  // empty for the incoming cell, which has no remove control
    ShotHoverAnchorArguments anchor;
};

// One header action: its title, its help (tooltip and accessible name) and which store operation it runs.
struct ShotShelfAction {
    enum class Operation { beginSelection, selectAll, endSelection };
    QString title;
    QString help;
    Operation operation;

    bool operator==(const ShotShelfAction&) const = default;
};

// Everything the shelf strip shows, computed from the store's state and the hovered shot.
struct ShotShelfContent {
    bool targeted = false;
    bool showsDropPrompt = false;
    bool canPreview = false;

    QString headerSymbol;
    QString headerTitle;
    std::optional<QString> headerCount;  // the number of shots, outside selection mode
    std::vector<ShotShelfAction> actions;

    QString promptSymbol;
    QString promptTitle;
    QString promptDetail;

    std::vector<ShotShelfCell> cells;  // empty while the prompt shows
    std::vector<QUuid> displayedIDs;   // also while the prompt shows

    QString accessibleName;
    QString accessibleHint;

    static ShotShelfContent make(const ShotShelfInputs& inputs, const std::optional<QUuid>& hoveredID);

    // Whether hovering may open a preview at all: expanded, on the shelf page, nothing capturing,
    // importing, landing or dragged over the panel.
    static bool canPreviewWith(const ShotShelfInputs& inputs);
    // The shelf shots and, while one lands, the incoming capture first.
    static std::vector<CaptureResult> displayedCaptures(const ShotShelfInputs& inputs);
    // "Copy shot", or "Copy 3 shots" for a selection.
    static QString copyLabel(bool selecting, qsizetype selectedCount);
};

// How one thumbnail is drawn in its state.
struct ShelfThumbnailStyle {
    double pictureOpacity = 1;
    double tintOpacity = 0;  // the accent hover tint
    bool borderIsAccent = false;  // otherwise white
    double borderOpacity = 0.13;
    double borderWidth = 1;
    bool dashedBorder = false;
    bool showsBadge = false;
    QString placeholderSymbol;

    bool operator==(const ShelfThumbnailStyle&) const = default;

    static ShelfThumbnailStyle make(bool isSelected, bool isHovered, bool isIncoming,
                                    std::optional<int> selectionNumber, bool hasTree);
};

// The hover flag the shelf keeps: which shot the pointer rests on, as the anchors report it. A late
// "ended" of one cell never clears a hover another cell has begun since.
std::optional<QUuid> reduceShelfHover(const std::optional<QUuid>& hoveredID, const QUuid& cellID, bool hovering);

}  // namespace corvalume
