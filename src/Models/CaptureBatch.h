#pragma once

#include "Models/BatchContextStyle.h"
#include "Models/CaptureResult.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <utility>
#include <vector>

namespace corvalume {

// Several shots copied as one: the shots in order, each at most once, with one context text in the
// chosen style and the character counts shown before copying. Computed once; never changes.
class CaptureBatch {
public:
    static constexpr qsizetype maximumCompactCharacters = 32'000;
    static constexpr qsizetype maximumCompactCharactersPerShot = 6'000;

    // `unavailableImageIDs`: shots whose screenshot failed validation; only those of this batch that carry
    // PNG bytes are kept. `screenshotsChecked`: every screenshot was validated (off the main thread), so the
    // ones not listed decode and need no second look when the batch is copied.
    CaptureBatch(std::vector<CaptureResult> captures, BatchContextStyle style,
                 const QSet<QUuid>& unavailableImageIDs = {}, bool screenshotsChecked = false);

    const std::vector<CaptureResult>& captures() const { return m_captures; }
    BatchContextStyle contextStyle() const { return m_style; }
    const QString& contextText() const { return m_contextText; }
    // Characters of the full-style text for the same shots.
    qsizetype originalCharacterCount() const { return m_originalCharacterCount; }
    qsizetype characterCount() const { return m_characterCount; }
    // A compact excerpt left something out or shortened it; never in the full style.
    bool isShortened() const { return m_isShortened; }
    qsizetype removedDuplicateLines() const { return m_removedDuplicateLines; }
    const QSet<QUuid>& unavailableImageIDs() const { return m_unavailableImageIDs; }
    bool screenshotsChecked() const { return m_screenshotsChecked; }
    // The batch's clipboard fingerprint when it was computed in advance (off the main thread, with the
    // screenshot check); empty otherwise.
    const QString& identity() const { return m_identity; }
    void setIdentity(QString identity) { m_identity = std::move(identity); }

    // 1-based positions of the shots whose screenshot is unavailable, ascending.
    QList<int> omittedScreenshotNumbers() const;
    // The PNG bytes of every shot that has a usable screenshot, in order.
    QList<QByteArray> imagePNGs() const;

private:
    std::vector<CaptureResult> m_captures;
    BatchContextStyle m_style;
    QString m_contextText;
    qsizetype m_originalCharacterCount = 0;
    qsizetype m_characterCount = 0;
    bool m_isShortened = false;
    qsizetype m_removedDuplicateLines = 0;
    QSet<QUuid> m_unavailableImageIDs;
    bool m_screenshotsChecked = false;
    QString m_identity;
};

}  // namespace corvalume
