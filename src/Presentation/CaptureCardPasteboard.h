#pragma once

#include "Models/CaptureResult.h"
#include "Platform/PasteboardItem.h"

#include <QString>
#include <QUuid>

#include <memory>

class QMimeData;

// The one item a drag of the capture card carries: the capture's id under the private capture-id type,
// its context text, and its PNG bytes as captured when it has a screenshot. A receiver that does not know
// the private type sees a text, or a text-and-image, drag.
namespace corvalume::CaptureCardPasteboard {

// The id in canonical form: 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
QString captureIDText(const QUuid& id);

// The item's flavours in the order they are written. The context text is computed here, so call it only
// when a drag starts.
PasteboardItem dragItem(const CaptureResult& capture);

// The same item as drag data.
std::unique_ptr<QMimeData> dragMimeData(const CaptureResult& capture);

}  // namespace corvalume::CaptureCardPasteboard
