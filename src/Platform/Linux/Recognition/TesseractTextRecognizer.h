#pragma once

#include "Platform/TextRecognizer.h"

#include <QString>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace corvalume {

// Text recognition with Tesseract 5: the LSTM engine with the English data Debian installs. Engines
// are set up when needed (about 80 ms each), lent to one recognition at a time and kept for the next
// until releaseIdle() frees those not in use. Unless OMP_THREAD_LIMIT says otherwise, one engine uses
// one core; on a machine with more, a tall image is cut in two across a blank band and its lower part
// read on a helper thread with a second engine.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataPath`: the folder holding eng.traineddata; empty for Tesseract's own.
    explicit TesseractTextRecognizer(QString dataPath = {});
    ~TesseractTextRecognizer() override;

    Result<QString> recognize(const QImage& image) override;
    // Frees the engines no recognition holds and hands the freed memory back to the system. An engine
    // lent out is kept and comes back as usual.
    void releaseIdle() override;

    // Engines set up and waiting for a recognition.
    int idleEngineCount() const;

    // Longest time one image may take before its recognition is stopped.
    static constexpr int deadlineMilliseconds = 20000;

    // Where a grayscale image can be cut in two without cutting text: the middle of the band of blank
    // rows nearest its middle, or none.
    static std::optional<int> quietCut(const QImage& gray);

private:
    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;
    class Loan;

    Result<QStringList> recognizeBand(const QImage& gray, int top, int bottom);
    Engine borrow();
    void giveBack(Engine engine);

    QString m_dataPath;
    mutable std::mutex m_mutex;
    std::vector<Engine> m_idle;
    QThreadPool m_helpers;  // last, so gone before the engines
};

}  // namespace corvalume
