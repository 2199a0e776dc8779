#pragma once

#include "Models/CaptureResult.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <vector>

// The pieces a batch's context text is made of: the full text (every shot's complete context under a
// numbered boundary) and the compact excerpts (identifying lines, the main text with repeated lines
// removed, a short list of controls and links, the notes, all within a per-shot budget). Every length,
// limit and count here is in user-perceived characters (grapheme clusters).
namespace corvalume::BatchContextText {

// One shot's compact text, or the result of one clipping step.
struct Excerpt {
    QString text;
    bool isShortened = false;
    qsizetype removedDuplicateLines = 0;
    bool didStopExamining = false;
};

QString fullHeader(qsizetype shotCount);
QString compactHeader(qsizetype shotCount);
// The characters each compact excerpt may take so that the whole compact text stays within 32,000.
qsizetype compactBudget(qsizetype shotCount);

// "--- Shot i of n ---"
QString boundary(qsizetype index, qsizetype total);
QString screenshotNote(const CaptureResult& capture, qsizetype index, const QSet<QUuid>& unavailableImageIDs);

QString fullText(const std::vector<CaptureResult>& captures, const QSet<QUuid>& unavailableImageIDs);
// The characters of fullText() for the same arguments, counted without building that text.
qsizetype fullCharacterCount(const std::vector<CaptureResult>& captures, const QSet<QUuid>& unavailableImageIDs);

Excerpt compactShot(const CaptureResult& capture, qsizetype index, qsizetype total, qsizetype budget,
                    const QSet<QUuid>& unavailableImageIDs);

// `text` unchanged when it has at most `limit` characters; otherwise its beginning followed by as much of
// `marker` as fits, exactly `limit` characters in all.
Excerpt clipped(const QString& text, qsizetype limit, const QString& marker);
// The first `inputLimit` characters of `text` with repeats of long lines (24 characters or more, at least
// one letter, compared by their words) removed.
Excerpt deduplicatingLines(const QString& text, qsizetype inputLimit);
// The tree's buttons, fields, links and other controls, one line each, within `limit` characters.
QString controlsSummary(const std::vector<AXNode>& roots, qsizetype limit);
// The capture notes as a list within `limit` characters.
Excerpt compactWarnings(const QStringList& notes, qsizetype limit);

}  // namespace corvalume::BatchContextText
