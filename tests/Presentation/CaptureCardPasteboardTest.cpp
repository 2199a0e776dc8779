/*
 * Checks the drag payload built from a capture: the capture id as canonical upper-case text, the
 * capture's context text, and PNG bytes only when the capture has them. The same types must appear
 * in the same order in both the PasteboardItem and the QMimeData forms.
 */
#include "Presentation/CaptureCardPasteboard.h"

#include "Platform/PasteboardType.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Uses a fixed id so the expected identifier can be written out literally. Only the PNG bytes
// differ between rows.
CaptureResult capture(std::optional<QByteArray> png)
{
    CaptureResult result;
    result.id = QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s);
    result.appName = u"Notes"_s;
    result.windowTitle = u"Groceries"_s;
    result.accessibilityText = u"milk\neggs"_s;
    result.pngData = std::move(png);
    return result;
}

TEST(CaptureCardPasteboard, IdentifierIsCanonicalUpperCase)
{
    // The text has no braces and is upper case, yet it parses back to the same id.
    const QString text = CaptureCardPasteboard::captureIDText(capture(std::nullopt).id);
    EXPECT_EQ(text, u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
    EXPECT_EQ(QUuid::fromString(text), capture(std::nullopt).id);
}

TEST(CaptureCardPasteboard, ItemTypesInOrder)
{
    // Starts with the PNG signature bytes and continues with plain text, so it is not a whole
    // image.
    const QByteArray png("\x89PNG\r\n\x1a\n-not-really", 19);
    struct Case {
        const char* name;
        std::optional<QByteArray> png;
        QStringList types;
    };
    // The png type is added whenever bytes are present, even bytes that do not decode. Their
    // presence decides, not their content.
    const std::vector<Case> cases = {
        {"without a screenshot", std::nullopt, {PasteboardType::captureID, PasteboardType::plainText}},
        {"with a screenshot", png, {PasteboardType::captureID, PasteboardType::plainText, PasteboardType::png}},
        {"with bytes that do not decode", QByteArray("junk"),
         {PasteboardType::captureID, PasteboardType::plainText, PasteboardType::png}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureResult shot = capture(c.png);
        const PasteboardItem item = CaptureCardPasteboard::dragItem(shot);
        EXPECT_EQ(item.types(), c.types);
        EXPECT_EQ(item.string(PasteboardType::captureID), u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
        EXPECT_EQ(item.string(PasteboardType::plainText), shot.contextText());
        EXPECT_EQ(item.data(PasteboardType::png), c.png);

        const std::unique_ptr<QMimeData> data = CaptureCardPasteboard::dragMimeData(shot);
        EXPECT_EQ(data->formats(), c.types);
        EXPECT_EQ(data->text(), shot.contextText());
        // In the MIME data the identifier is stored as the bytes of that same upper-case text.
        EXPECT_EQ(data->data(PasteboardType::captureID), "0F8FAD5B-D9CB-469F-A165-70867728950E");
        // Rows without a screenshot are covered by the type list alone.
        if (c.png) {
            EXPECT_EQ(data->data(PasteboardType::png), *c.png);
        }
    }
}

}  // namespace
