#pragma once

#include "Models/AXNode.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace corvalume {

// One capture: a screenshot of one window, its accessibility tree, the texts gathered from it and the
// notes met on the way. Known by `id` alone: the early screenshot-only record and the completed one
// share it, and nothing compares captures by content.
struct CaptureResult {
    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString appName;
    QString bundleIdentifier;
    QString windowTitle;
    // The application's icon as the desktop showed it at the capture; null for imports and for
    // applications without one. Only shown, never copied or exported.
    QImage appIcon;
    std::optional<quint32> windowID;
    // Top-left origin, y down, screen points, as the window list reports it; absent for imports.
    std::optional<QRectF> sourceWindowFrame;
    std::optional<QByteArray> pngData;
    std::vector<AXNode> axTree;
    QString accessibilityText;
    QString ocrText;
    QString importedText;
    QStringList warnings;

    // Nodes in the whole tree.
    qsizetype elementCount() const;
    // The tree as indented text under a "Window: ..." header line.
    QString treeText() const;
    // The best single body of text: accessibility, else imported, else recognised.
    QString readableText() const;
    // The Markdown-like text that is pasted, dragged and exported for this capture.
    QString contextText() const;

    // The capture time as the context text shows it: UTC, whole seconds, "Z".
    static QString isoDate(const QDateTime& date);
};

}  // namespace corvalume
