/*
 * Builds a batch once, in the constructor. It drops repeated ids, keeping the first occurrence,
 * and keeps only the unavailable-image ids of shots that carry PNG bytes. It then produces the
 * context text, either in full or as a header plus one compact excerpt per shot, and tallies the
 * counts along the way. The accessors read these precomputed values. omittedScreenshotNumbers and
 * imagePNGs split the shots that have PNG bytes by that same unavailable set.
 */
#include "Models/CaptureBatch.h"

#include "Models/BatchContextText.h"
#include "Support/UnicodeText.h"

using namespace Qt::StringLiterals;

namespace corvalume {

CaptureBatch::CaptureBatch(std::vector<CaptureResult> captures, BatchContextStyle style,
                           const QSet<QUuid>& unavailableImageIDs, bool screenshotsChecked)
    : m_style(style), m_screenshotsChecked(screenshotsChecked)
{
    QSet<QUuid> seen;
    m_captures.reserve(captures.size());
    for (CaptureResult& capture : captures) {
        if (seen.contains(capture.id))
            continue;
        seen.insert(capture.id);
        if (capture.pngData && unavailableImageIDs.contains(capture.id))
            m_unavailableImageIDs.insert(capture.id);
        m_captures.push_back(std::move(capture));
    }

    const qsizetype n = qsizetype(m_captures.size());
    // An empty batch takes the full path even in the compact style, giving an empty text and zero
    // counts. In the full style nothing is shortened, and the original count equals the count.
    if (style == BatchContextStyle::full || n == 0) {
        m_contextText = BatchContextText::fullText(m_captures, m_unavailableImageIDs);
        m_characterCount = text::characterCount(m_contextText);
        m_originalCharacterCount = m_characterCount;
        return;
    }

    // Measured without building the full text, which the compact style never shows.
    m_originalCharacterCount = BatchContextText::fullCharacterCount(m_captures, m_unavailableImageIDs);
    const qsizetype budget = BatchContextText::compactBudget(n);
    QStringList parts{BatchContextText::compactHeader(n)};
    for (qsizetype i = 0; i < n; ++i) {
        BatchContextText::Excerpt excerpt =
            BatchContextText::compactShot(m_captures[std::size_t(i)], i + 1, n, budget, m_unavailableImageIDs);
        m_isShortened = m_isShortened || excerpt.isShortened;
        m_removedDuplicateLines += excerpt.removedDuplicateLines;
        parts << std::move(excerpt.text);
    }
    // Joined by blank lines, the two characters per shot that compactBudget reserves.
    m_contextText = parts.join(u"\n\n"_s);
    m_characterCount = text::characterCount(m_contextText);
}

QList<int> CaptureBatch::omittedScreenshotNumbers() const
{
    QList<int> numbers;
    for (std::size_t i = 0; i < m_captures.size(); ++i) {
        if (m_unavailableImageIDs.contains(m_captures[i].id))
            numbers << int(i + 1);
    }
    return numbers;
}

QList<QByteArray> CaptureBatch::imagePNGs() const
{
    QList<QByteArray> pngs;
    for (const CaptureResult& capture : m_captures) {
        if (capture.pngData && !m_unavailableImageIDs.contains(capture.id))
            pngs << *capture.pngData;
    }
    return pngs;
}

}  // namespace corvalume
