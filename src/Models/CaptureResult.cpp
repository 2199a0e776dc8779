/*
 * Derives the texts of one capture from its fields: the element count, the indented tree text, the
 * best readable text and the combined context text. contextText joins blocks with blank lines and
 * skips empty sources. BatchContextText's counter reproduces this exact layout piece by piece, so
 * any change to the blocks or their order must be matched there.
 */
#include "Models/CaptureResult.h"

#include "Support/UnicodeText.h"

using namespace Qt::StringLiterals;

namespace corvalume {

qsizetype CaptureResult::elementCount() const
{
    qsizetype count = 0;
    for (const AXNode& root : axTree)
        count += root.descendantCount();
    return count;
}

QString CaptureResult::treeText() const
{
    // A header line, then each root's formatted subtree, with roots separated by a single line
    // feed.
    QString out = u"Window: \""_s + text::oneLine(windowTitle) + u"\", App: "_s + text::oneLine(appName) + u".\n"_s;
    for (std::size_t i = 0; i < axTree.size(); ++i) {
        if (i > 0)
            out += u'\n';
        out += axTree[i].formatted(0);
    }
    return out;
}

QString CaptureResult::readableText() const
{
    // Takes the first non-empty text in the order accessibility, imported, recognised, and returns
    // an empty text when all three are empty.
    if (!accessibilityText.isEmpty())
        return accessibilityText;
    if (!importedText.isEmpty())
        return importedText;
    return ocrText;
}

QString CaptureResult::isoDate(const QDateTime& date)
{
    // Converting to UTC first makes any time zone give the same string for the same instant. The
    // pattern has no fraction, so milliseconds are dropped: 09:15:30.750 UTC prints as 09:15:30Z.
    return date.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

QString CaptureResult::contextText() const
{
    QStringList blocks{
        u"# Vistrel \u2014 "_s + text::oneLine(appName),
        u"Window: "_s + text::oneLine(windowTitle),
        u"Captured: "_s + isoDate(date),
    };
    if (!accessibilityText.isEmpty())
        blocks << u"## Accessibility text\n"_s + accessibilityText;
    if (!ocrText.isEmpty())
        blocks << u"## Text recognized from screenshot (OCR)\n"_s + ocrText;
    if (!importedText.isEmpty())
        blocks << u"## Imported text\n"_s + importedText;
    if (!axTree.empty())
        blocks << u"## Accessibility tree\n"_s + treeText();
    if (!warnings.isEmpty()) {
        QStringList notes;
        notes.reserve(warnings.size());
        for (const QString& note : warnings)
            notes << u"- "_s + note;
        blocks << u"## Capture notes\n"_s + notes.join(u'\n');
    }
    return blocks.join(u"\n\n");
}

}  // namespace corvalume
