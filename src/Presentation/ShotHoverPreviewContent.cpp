/*
 * Builds the texts of one hover preview card from a capture. make fills the title, subtitle,
 * summary, time and hint lines. It asks excerptFor for an excerpt only when there is no
 * screenshot, so the excerpt stands in for the picture.
 */
#include "Presentation/ShotHoverPreviewContent.h"

#include "Support/PlatformWords.h"
#include "Support/ShortTime.h"
#include "Support/UnicodeText.h"

using namespace Qt::StringLiterals;

namespace corvalume {

// Tries four sources in order: the trimmed readable text, then the AX tree text, then the first
// warning, then a fixed message. A capture that has text never shows its tree. The first two
// sources are cut to excerptLimit characters by leftCharacters.
QString ShotHoverPreviewContent::excerptFor(const CaptureResult& capture)
{
    const QString readable = capture.readableText().trimmed();
    if (!readable.isEmpty())
        return text::leftCharacters(readable, excerptLimit);
    if (!capture.axTree.empty())
        return text::leftCharacters(capture.treeText(), excerptLimit);
    if (!capture.warnings.isEmpty())
        return capture.warnings.front();
    return u"This shot has no screenshot or readable context. Click the shot to view its capture details."_s;
}

QString ShotHoverPreviewContent::summaryFor(const CaptureResult& capture, bool hasScreenshot)
{
    QStringList parts;
    if (!capture.readableText().trimmed().isEmpty())
        parts << u"Text"_s;
    // A count of zero adds nothing. Text plus 12 elements gives "Text · 12 AX elements".
    if (const qsizetype count = capture.elementCount(); count > 0)
        parts << QString::number(count) + u" AX elements"_s;
    // With neither text nor elements, the summary names only what the card still shows.
    if (parts.isEmpty())
        return hasScreenshot ? u"Screenshot"_s : u"Context unavailable"_s;
    return parts.join(u" \u00b7 "_s);
}

ShotHoverPreviewContent ShotHoverPreviewContent::make(const CaptureResult& capture, bool hasScreenshot, bool canCopy,
                                                      const QString& copyLabel, const QString& clickLabel)
{
    ShotHoverPreviewContent content;
    content.title = capture.appName;
    content.subtitle = capture.windowTitle.isEmpty() ? u"Captured window"_s : capture.windowTitle;
    if (!hasScreenshot)
        content.excerpt = excerptFor(capture);
    content.summary = summaryFor(capture, hasScreenshot);
    content.time = shortTimeText(capture.date);
    // copyLine stays unset when copying is off, so the card has no shortcut line.
    if (canCopy)
        content.copyLine = words::copyShortcut.toString() + u"  "_s + copyLabel;
    content.clickLine = clickLabel;
    return content;
}

}  // namespace corvalume
