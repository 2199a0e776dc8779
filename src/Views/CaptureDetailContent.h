#pragma once

#include "Models/CaptureResult.h"
#include "Models/CaptureTab.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace corvalume {

class CaptureStore;

// What a shot's detail page and its notes badge show, as plain functions of the capture and the store's
// state, so that tests read it without a window.

// The tab the page moves to when it first shows a capture or is given another one: a capture without a
// screenshot leaves the Screenshot tab for Text, or for the tree when it has no readable text either.
CaptureTab fallbackTab(const CaptureResult& capture, CaptureTab current);
// The copy button of `tab` has something to copy.
bool canCopy(const CaptureResult& capture, CaptureTab tab);
QString copyToolTip(CaptureTab tab);
// Puts the content of `tab` of the store's selected shot on the clipboard.
void copyTab(CaptureStore& store, CaptureTab tab);

// The identity row's second line: the window title, or "Captured window" when it is empty.
QString windowTitleLine(const CaptureResult& capture);
// Its tooltip: the window title; none when it is empty.
QString windowTitleToolTip(const CaptureResult& capture);

// "Safari · 9:41 AM".
QString historyTitle(const CaptureResult& capture);
struct HistoryItem {
    QUuid id;
    QString title;
    bool checked = false;  // the shot the page shows by choice
};
std::vector<HistoryItem> historyItems(const std::vector<CaptureResult>& captures, const std::optional<QUuid>& selectedID);
// "Recent · 3".
QString historyLabel(qsizetype captureCount);
QString historyToolTip();
QString clearHistoryTitle();

// The notes badge: the count, its accessibility label and its tooltip.
QString notesCountText(const QStringList& notes);
QString notesAccessibleName(const QStringList& notes);
QString notesToolTip(const QStringList& notes);

}  // namespace corvalume
