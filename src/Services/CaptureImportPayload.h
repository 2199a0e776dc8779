#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalume {

// Everything one drop hands to the import, copied out of the drag data while the drop is accepted.
// The store keeps it between taking the snapshot and importing it.
struct CaptureImportPayload {
    std::optional<QByteArray> imageData;  // the image's bytes as dropped; absent for a text drop
    QString text;                         // the text that came with the drop, untrimmed, possibly empty
    QString name;                         // the dropped file's name, or "Imported Vistrel"
    QStringList warnings;                 // notes from taking the snapshot
};

}  // namespace corvalume
