/*
 * Pure helpers derive the detail page's text, tab and copy state from a capture, so they can be
 * checked without widgets. copyTab is the only one with a side effect, dispatching to the store's
 * copy call for the given tab.
 */
#include "Views/CaptureDetailContent.h"

#include "Stores/CaptureStore.h"
#include "Support/ShortTime.h"
#include "Views/CapturePreviewContent.h"

using namespace Qt::StringLiterals;

namespace corvalume {

// Only a capture without pngData sitting on the Screenshot tab is moved; every other tab is kept
// even when empty. For example, no image and empty readable text lead to the tree tab.
CaptureTab fallbackTab(const CaptureResult& capture, CaptureTab current)
{
    if (capture.pngData || current != CaptureTab::screenshot)
        return current;
    return capture.readableText().isEmpty() ? CaptureTab::tree : CaptureTab::text;
}

bool canCopy(const CaptureResult& capture, CaptureTab tab)
{
    switch (tab.value()) {
    case CaptureTab::screenshot:
        return capture.pngData.has_value();
    case CaptureTab::text:
        return !capture.readableText().isEmpty();
    case CaptureTab::tree:
        return !capture.axTree.empty();
    }
    // This is reached only by a tab value outside the three named cases.
    return false;
}

QString copyToolTip(CaptureTab tab)
{
    return tab == CaptureTab::tree ? u"Copy the complete accessibility tree"_s : tab.copyTitle();
}

void copyTab(CaptureStore& store, CaptureTab tab)
{
    switch (tab.value()) {
    case CaptureTab::screenshot:
        store.copyImage();
        break;
    case CaptureTab::text:
        store.copyText();
        break;
    case CaptureTab::tree:
        store.copyTree();
        break;
    }
}

QString windowTitleLine(const CaptureResult& capture)
{
    return capture.windowTitle.isEmpty() ? u"Captured window"_s : capture.windowTitle;
}

QString windowTitleToolTip(const CaptureResult& capture)
{
    return capture.windowTitle;
}

QString historyTitle(const CaptureResult& capture)
{
    return capture.appName + u" \u00b7 "_s + shortTimeText(capture.date);
}

std::vector<HistoryItem> historyItems(const std::vector<CaptureResult>& captures, const std::optional<QUuid>& selectedID)
{
    std::vector<HistoryItem> items;
    items.reserve(captures.size());
    for (const CaptureResult& capture : captures)
        items.push_back({capture.id, historyTitle(capture), selectedID && *selectedID == capture.id});
    return items;
}

QString historyLabel(qsizetype captureCount)
{
    return u"Recent \u00b7 "_s + QString::number(captureCount);
}

QString historyToolTip()
{
    return u"Recent captures are held in memory and cleared when you quit."_s;
}

QString clearHistoryTitle()
{
    return u"Clear recent captures"_s;
}

QString notesCountText(const QStringList& notes)
{
    return QString::number(notes.size());
}

QString notesAccessibleName(const QStringList& notes)
{
    return u"Read "_s + notesCountText(notes) + u" capture notes"_s;
}

QString notesToolTip(const QStringList& notes)
{
    // The tooltip shows only the first note; the count is in the badge.
    return notes.isEmpty() ? u"Capture notes"_s : notes.first();
}

}  // namespace corvalume
