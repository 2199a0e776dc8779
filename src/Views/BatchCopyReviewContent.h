#pragma once

#include "Models/BatchContextStyle.h"
#include "Models/CaptureBatch.h"

#include <QString>

namespace corvalume {

class CaptureStore;

// What the review of the selection's batch shows, as a plain function of the store, so that tests read it
// without a window.
struct BatchReviewContent {
    enum class Body { batch, preparing, hint };

    bool showsStylePicker = false;  // while shots are selected
    BatchContextStyle style = BatchContextStyle::compact;
    Body body = Body::hint;

    // With a batch:
    QString shots;           // "1 shot", "3 shots"
    QString images;          // "1 image", "0 images"
    QString characters;      // "12,345 characters"
    QString disclosure;      // how the text was built
    bool disclosureIsAccent = false;  // a shortened compact text
    QString omittedScreenshots;       // empty: every screenshot goes along
    QString contextText;
    bool copyEnabled = false;
    QString copyAccessibleName;

    static QString title();
    static QString closeAccessibleName();
    static QString pickerTitle();
    static QString note();
    static QString copyTitle();
    static QString preparingTitle();
    static QString preparingDetail();
    static QString preparingAccessibleName();
    static QString hintText();
};

BatchReviewContent batchReview(const CaptureStore& store);
// The sentence on how the batch's text was built (and how much a shortened compact text cut).
QString batchDisclosure(const CaptureBatch& batch);
// "Screenshots unavailable for shots 1, 3. Their text is included."; empty when none is left out.
QString omittedScreenshotsText(const CaptureBatch& batch);

}  // namespace corvalume
