#pragma once

#include "Models/CaptureResult.h"

#include <QLocale>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace corvalume {

// What the framed content of a shot's detail page shows per tab, as plain functions of the capture and
// the page's flags, so that tests read it without a window.

// The placeholder of a tab that has nothing to show: a symbol, a title and a sentence on what to do.
struct PreviewPlaceholder {
    QString symbol;
    QString title;
    QString detail;

    static PreviewPlaceholder noScreenshot();
    static PreviewPlaceholder noReadableText();
    static PreviewPlaceholder dropWithoutTree();
    static PreviewPlaceholder noMatchingElements();

    friend bool operator==(const PreviewPlaceholder&, const PreviewPlaceholder&) = default;
};

// --- Screenshot tab

// "2880 × 1800" in plain digits; empty when the image has no pixels.
QString screenshotSizeText(QSize pixels);
QString screenshotAccessibleName(const CaptureResult& capture);
// Where the screenshot is drawn in an image area of `area`: fitted, centred, 8 in from every side, never
// smaller than 1 × 1.
QRectF screenshotFrame(QSizeF area, QSizeF image);
// The pixels a screenshot is decoded to for the detail page: no more than its largest image area shows.
QSize screenshotDecodeBound(qreal devicePixelRatio);

// --- Text tab

struct TextSectionContent {
    QString title;
    QString detail;  // "1,234 characters"
    QString text;
};

// One section per non-empty text, in the fixed order accessibility, recognised, imported. Empty: the tab
// shows noReadableText().
std::vector<TextSectionContent> textSections(const CaptureResult& capture);
// A count with the locale's grouping, then " characters" for every count.
QString characterCountText(qsizetype count);

// --- Tree tab

enum class TreeTabKind { dropPlaceholder, accessibilityPanel, browser };
TreeTabKind treeTabKind(const CaptureResult& capture);

// The tree text narrowed to the lines that hold the trimmed query (letter case folded under `locale`'s
// rules, accents and widths kept, composed and decomposed spellings equal), with every tab shown as two
// spaces. The whole tree for a blank query; empty only when no line matches.
QString filteredTree(const QString& treeText, const QString& rawQuery, const QLocale& locale = QLocale());
// "1,234 elements", plural for every count.
QString elementCountText(qsizetype count);
// The search bar shows the clear button while the raw query is not empty, else the element count.
inline bool showsClearButton(const QString& rawQuery) { return !rawQuery.isEmpty(); }

// The panel of an app capture without a tree: what is missing and the next step.
struct AccessibilityPanelContent {
    enum class Action { enableAccessibility, captureAgain };
    QString symbol;
    QString title;
    QString explanation;
    QString buttonSymbol;
    QString buttonTitle;
    Action action = Action::enableAccessibility;
    bool buttonEnabled = true;
    QString note;  // empty: none
};
// Follows the permission as it is now, not as it was at capture time.
AccessibilityPanelContent accessibilityPanel(const CaptureResult& capture, bool accessibilityGranted,
                                             bool isCapturing);

}  // namespace corvalume
