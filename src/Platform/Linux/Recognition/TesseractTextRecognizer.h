#pragma once

#include "Platform/TextRecognizer.h"

#include <QString>
#include <QThreadPool>

#include <optional>

namespace corvalume {

// Text recognition with Tesseract 5: the LSTM engine with the English data Debian installs. Each
// thread that calls recognize() keeps one engine, set up on its first call (about 80 ms) and reused
// afterwards. Unless OMP_THREAD_LIMIT says otherwise, one engine uses one core; on a machine with more,
// a tall image is cut in two across a blank band and its lower part read by one helper thread's engine.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataPath`: the folder holding eng.traineddata; empty for Tesseract's own.
    explicit TesseractTextRecognizer(QString dataPath = {});

    Result<QString> recognize(const QImage& image) override;

    // Longest time one image may take before its recognition is stopped.
    static constexpr int deadlineMilliseconds = 20000;

    // Where a grayscale image can be cut in two without cutting text: the middle of the band of blank
    // rows nearest its middle, or none.
    static std::optional<int> quietCut(const QImage& gray);

private:
    QString m_dataPath;
    QThreadPool m_helpers;
};

}  // namespace corvalume
