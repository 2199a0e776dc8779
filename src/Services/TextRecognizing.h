#pragma once

#include "Support/Result.h"

#include <QImage>

#include <functional>

namespace corvalume {

// Recognises the text in an image. The window capture and the drop import use it.
class TextRecognizing {
public:
    virtual ~TextRecognizing() = default;

    // Recognition runs on a background thread. `done` runs exactly once, on the main thread, never inside
    // this call, with the recognised text (possibly empty) or one sentence saying why recognition failed.
    virtual void recognizeText(QImage image, std::function<void(Result<QString>)> done) = 0;

    // One sentence on the user's languages that recognition cannot read and how to add them, as it stood
    // when the last result was delivered; empty when there are none. Main thread.
    virtual QString languageNote() const { return {}; }
};

}  // namespace corvalume
