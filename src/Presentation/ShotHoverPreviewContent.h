#pragma once

#include "Models/CaptureResult.h"

#include <QString>

namespace corvalume {

// The texts of the hover preview card for one shot; the screenshot itself is decoded by the card.
struct ShotHoverPreviewContent {
    QString title;       // the application name
    QString subtitle;    // the window title, or "Captured window"
    QString excerpt;     // shown only without a screenshot
    QString summary;     // "Text · 12 AX elements", "Screenshot", ...
    QString time;        // the capture time, short, no date
    std::optional<QString> copyLine;  // "Ctrl+C  Copy shot", only while Ctrl+C is claimed
    QString clickLine;

    static ShotHoverPreviewContent make(const CaptureResult& capture, bool hasScreenshot, bool canCopy,
                                        const QString& copyLabel, const QString& clickLabel);

    static constexpr qsizetype excerptLimit = 1200;  // characters (grapheme clusters)
    static QString excerptFor(const CaptureResult& capture);
    static QString summaryFor(const CaptureResult& capture, bool hasScreenshot);
};

}  // namespace corvalume
