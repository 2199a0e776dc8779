#pragma once

#include "Platform/TextRecognizer.h"

#include <QString>

namespace corvalume {

// Text recognition with Tesseract 5: the LSTM engine with the English data Debian installs. Each
// thread that calls recognize() keeps one engine, set up on its first call (about 80 ms) and reused
// afterwards. Unless OMP_THREAD_LIMIT says otherwise, one recognition uses one core: the callers bound
// how many run at once.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataPath`: the folder holding eng.traineddata; empty for Tesseract's own.
    explicit TesseractTextRecognizer(QString dataPath = {});

    Result<QString> recognize(const QImage& image) override;

    // Longest time one image may take before its recognition is stopped.
    static constexpr int deadlineMilliseconds = 20000;

private:
    QString m_dataPath;
};

}  // namespace corvalume
