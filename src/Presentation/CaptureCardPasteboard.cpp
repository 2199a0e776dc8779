/*
 * Builds the card's drag payload once as a pasteboard item and copies its flavours into Qt drag
 * data.
 */
#include "Presentation/CaptureCardPasteboard.h"

#include "Platform/PasteboardType.h"

#include <QMimeData>

namespace corvalume::CaptureCardPasteboard {

QString captureIDText(const QUuid& id)
{
    // QUuid's brace-less form is lower-case, so it is upper-cased here.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

PasteboardItem dragItem(const CaptureResult& capture)
{
    PasteboardItem item;
    item.setString(PasteboardType::captureID, captureIDText(capture.id));
    item.setString(PasteboardType::plainText, capture.contextText());
    if (capture.pngData)
        item.setData(PasteboardType::png, *capture.pngData);
    return item;
}

std::unique_ptr<QMimeData> dragMimeData(const CaptureResult& capture)
{
    auto data = std::make_unique<QMimeData>();
    const PasteboardItem item = dragItem(capture);
    // Plain text goes through setText, so Qt offers it as text; every other flavour keeps its type
    // as given.
    for (const PasteboardFlavour& flavour : item.flavours()) {
        if (flavour.type == PasteboardType::plainText)
            data->setText(QString::fromUtf8(flavour.data));  // also offered as the X11 string targets
        else
            data->setData(flavour.type, flavour.data);
    }
    return data;
}

}  // namespace corvalume::CaptureCardPasteboard
