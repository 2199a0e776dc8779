#pragma once

#include "Support/Result.h"

#include <QImage>

namespace corvalume {

// A text recognition engine.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    TextRecognizer() = default;
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // Blocking; may be called from several threads at once. The recognised lines, top to bottom, joined
    // by line feeds (empty when the image holds no text), or one sentence saying why recognition failed.
    virtual Result<QString> recognize(const QImage& image) = 0;

    // One sentence on the user's languages that recognition cannot read (their data is not installed) and
    // how to add them; empty when there are none, or before the first recognition. Any thread.
    virtual QString languageNote() const { return {}; }

    // Frees what the engine keeps between recognitions (loaded models, caches); the next recognition sets
    // it up again. Any thread; never waits for, nor takes from, a recognition that is running. Nothing to
    // do for an engine that keeps nothing.
    virtual void releaseIdle() {}
};

}  // namespace corvalume
