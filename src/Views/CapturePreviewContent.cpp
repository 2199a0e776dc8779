/*
 * Works out, without any widget, what each tab of a capture's detail page shows: the placeholder
 * texts, the screenshot's size label, where it is drawn and how large it is decoded, the text
 * sections, which kind of tree tab to use, the filtered tree and the permission panel. Each
 * function reads only the capture and flags passed to it. The tree filter builds one LineMatcher
 * per query, folding the query once, and runs it over every line of the tree text.
 */
#include "Views/CapturePreviewContent.h"

#include "Support/PlatformWords.h"
#include "Support/UnicodeText.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

PreviewPlaceholder PreviewPlaceholder::noScreenshot()
{
    return {u"photo.badge.exclamationmark"_s, u"No screenshot in this capture"_s,
            u"Check Screen Recording in capture permissions, then capture again."_s};
}

PreviewPlaceholder PreviewPlaceholder::noReadableText()
{
    return {u"text.viewfinder"_s, u"No readable text found"_s,
            u"Some apps expose little text. Try the screenshot or accessibility tree."_s};
}

PreviewPlaceholder PreviewPlaceholder::dropWithoutTree()
{
    return {u"square.and.arrow.down"_s, u"This drop did not include an accessibility tree"_s,
            u"Images contain pixels, not app controls. Any text supplied with the drop is kept in the Text tab. "
            u"Capture the original app with Corvalume to include its live tree."_s};
}

PreviewPlaceholder PreviewPlaceholder::noMatchingElements()
{
    return {u"magnifyingglass"_s, u"No matching elements"_s, u"Try a role, title, value, or URL."_s};
}

// --- Screenshot tab

QString screenshotSizeText(QSize pixels)
{
    // Zero or negative width or height gives the empty string, which the page uses to hide the
    // size label.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return {};
    // Example: 2880 × 1800 pixels give "2880 × 1800"; QString::number adds no digit grouping.
    return QString::number(pixels.width()) + u" \u00d7 "_s + QString::number(pixels.height());
}

QString screenshotAccessibleName(const CaptureResult& capture)
{
    return u"Screenshot of "_s + capture.appName + u", "_s + capture.windowTitle;
}

QRectF screenshotFrame(QSizeF area, QSizeF image)
{
    constexpr qreal padding = 8;
    // The box is the area less 8 on each side, kept at least 1 in each direction so a tiny area
    // never gives a zero or negative box. Example: area 396 × 330 gives a box of 380 × 314.
    const QSizeF box(std::max<qreal>(1, area.width() - 2 * padding), std::max<qreal>(1, area.height() - 2 * padding));
    // An empty image size fills the whole box; otherwise the image is scaled up or down to the
    // largest size of its own shape inside the box. Example: 2880 × 1800 in 380 × 314 is limited
    // by width and becomes 380 × 237.5.
    QSizeF fitted = image.isEmpty() ? box : image.scaled(box, Qt::KeepAspectRatio);
    // The box is at least 1 × 1, so this keeps the result at least 1 × 1, even for a very thin
    // image such as 10000 × 1.
    fitted = fitted.expandedTo(QSizeF(std::min<qreal>(1, box.width()), std::min<qreal>(1, box.height())));
    // The box is centred in the area, then the fitted image in the box. Continuing the example:
    // the box starts at (8, 8) and the image is 38.25 lower, giving (8, 46.25, 380, 237.5).
    const QPointF boxOrigin((area.width() - box.width()) / 2, (area.height() - box.height()) / 2);
    return QRectF(boxOrigin + QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2),
                  fitted);
}

// The ratio is kept at least 1, so 0.5 still gives 400 × 340, while 2 gives 800 × 680.
QSize screenshotDecodeBound(qreal devicePixelRatio)
{
    // The page area of the 440 × 480 panel leaves at most about 396 × 330 for the image.
    return (QSizeF(400, 340) * std::max<qreal>(1, devicePixelRatio)).toSize();
}

// --- Text tab

QString characterCountText(qsizetype count)
{
    // Uses the default locale's grouping, as in "1,234 characters", and the same plural for 0 and
    // 1.
    return QLocale().toString(qint64(count)) + u" characters"_s;
}

std::vector<TextSectionContent> textSections(const CaptureResult& capture)
{
    std::vector<TextSectionContent> sections;
    // Empty texts add no section; the count comes from text::characterCount, not from the string's
    // UTF-16 length.
    const auto add = [&sections](const QString& title, const QString& text) {
        if (!text.isEmpty())
            sections.push_back({title, characterCountText(text::characterCount(text)), text});
    };
    add(u"ACCESSIBILITY TEXT"_s, capture.accessibilityText);
    add(u"RECOGNIZED FROM IMAGE \u00b7 OCR"_s, capture.ocrText);
    add(u"IMPORTED TEXT"_s, capture.importedText);
    return sections;
}

// --- Tree tab

TreeTabKind treeTabKind(const CaptureResult& capture)
{
    // No tree and no bundle identifier means a dropped image; no tree but a bundle identifier
    // means an app capture; any tree gives the browser whatever the identifier.
    if (capture.axTree.empty())
        return capture.bundleIdentifier.isEmpty() ? TreeTabKind::dropPlaceholder : TreeTabKind::accessibilityPanel;
    return TreeTabKind::browser;
}

namespace {

using text::isLineBreak;

bool isAscii(QStringView text)
{
    // An empty text counts as ASCII, because all_of holds for no characters.
    return std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; });
}

// A line holds the query when the query occurs in it with letter case folded under the locale's rules.
// Both are compared folded and composed, and the occurrence must start and end on character boundaries,
// so "e" does not match the "e" of "e" + combining acute. A line of ASCII needs no folding of its own where
// ASCII folds to ASCII: everywhere but where "I" folds to a dotless "ı".
class LineMatcher {
public:
    LineMatcher(const QString& query, const QLocale& locale)
        : m_locale(locale), m_folded(text::caseFolded(query, locale)), m_dotlessI(text::hasDotlessI(locale)),
          m_foldedAscii(isAscii(m_folded))
    {
    }

    bool matches(QStringView line) const
    {
        // ASCII lines may skip the per-line folding; every other line goes through the folding
        // path below.
        if (isAscii(line)) {
            // With no dotless I, an ASCII line can only hold a query that folds to ASCII, so a
            // non-ASCII folded query is rejected at once.
            if (!m_dotlessI)
                return m_foldedAscii && line.contains(m_folded, Qt::CaseInsensitive);
            // The line's "I" folds to "ı": only a query without i can skip folding the line.
            if (m_foldedAscii && !m_folded.contains(u'i'))
                return line.contains(m_folded, Qt::CaseInsensitive);
        }
        // Folds a copy of the line on every call, so this path costs a string per line.
        return text::contains(text::caseFolded(line.toString(), m_locale), m_folded);
    }

private:
    QLocale m_locale;
    QString m_folded;
    bool m_dotlessI;
    bool m_foldedAscii;
};

// Each tab becomes two spaces, one character longer, which is why filteredTree reserves one extra
// character per tab.
void appendWithoutTabs(QString& out, QStringView text)
{
    for (QChar c : text) {
        if (c == u'\t')
            out += u"  "_s;
        else
            out += c;
    }
}

}  // namespace

QString filteredTree(const QString& treeText, const QString& rawQuery, const QLocale& locale)
{
    // Trimming makes a query of only spaces count as blank, so the whole tree is shown.
    const QString query = rawQuery.trimmed();
    QString out;
    if (query.isEmpty()) {
        out.reserve(treeText.size() + treeText.count(u'\t'));
        appendWithoutTabs(out, treeText);
        return out;
    }
    const LineMatcher matcher(query, locale);
    const QStringView whole(treeText);
    bool first = true;
    qsizetype start = 0;
    // The loop runs to size() inclusive so a last line with no break after it is still seen.
    // Example: "a\nb" gives "a" at i = 1 and "b" at i = 3.
    for (qsizetype i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && !isLineBreak(whole[i]))
            continue;
        const QStringView line = whole.sliced(start, i - start);
        start = i + 1;
        // Two breaks in a row give an empty slice, which is never output.
        if (line.isEmpty() || !matcher.matches(line))
            continue;
        // Matching lines are joined with a single '\n' whatever break separated them in the
        // source, and nothing follows the last one.
        if (!first)
            out += u'\n';
        first = false;
        appendWithoutTabs(out, line);
    }
    return out;
}

QString elementCountText(qsizetype count)
{
    return QLocale().toString(qint64(count)) + u" elements"_s;
}

AccessibilityPanelContent accessibilityPanel(const CaptureResult& capture, bool accessibilityGranted,
                                             bool isCapturing)
{
    AccessibilityPanelContent panel;
    // The button is disabled while a capture runs, in both panels.
    panel.buttonEnabled = !isCapturing;
    // Without permission the step is to enable it; with permission the capture has to be taken
    // again, as a saved capture keeps its missing tree.
    if (!accessibilityGranted) {
        panel.symbol = u"lock"_s;
        panel.title = u"Accessibility is not enabled"_s;
        panel.explanation = u"Enable Corvalume in "_s + words::settingsApp.toString() + u", then return to "_s + capture.appName
            + u" and capture again to include its text and controls."_s;
        panel.buttonSymbol = u"lock.open"_s;
        panel.buttonTitle = u"Enable Accessibility"_s;
        panel.action = AccessibilityPanelContent::Action::enableAccessibility;
        return panel;
    }
    panel.symbol = u"list.bullet.indent"_s;
    panel.title = u"This capture has no accessibility tree"_s;
    panel.explanation = u"Accessibility is enabled now. Open "_s + capture.appName
        + u" and capture again to read its tree. Saved captures do not update when permission changes."_s;
    panel.buttonSymbol = u"camera.viewfinder"_s;
    panel.buttonTitle = u"Capture again"_s;
    panel.action = AccessibilityPanelContent::Action::captureAgain;
    panel.note = u"Some apps may still limit the accessibility information they share."_s;
    return panel;
}

}  // namespace corvalume
