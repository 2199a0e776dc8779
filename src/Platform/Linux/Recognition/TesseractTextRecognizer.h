#pragma once

#include "Platform/TextRecognizer.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace corvalume {

// Text recognition with Tesseract 5: the LSTM engine with the English data Debian installs. A window is
// read as one column of rows, so that a terminal's or a table's rows stay whole and in order, and small
// screen text is read at twice its size; side-by-side columns of plain text are put back one after the
// other. Engines are set up when needed (about 80 ms each), lent to one recognition at a time and kept for the next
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

    // One recognised word and its box in the image.
    struct Word {
        QRect box;
        QString text;
    };
    // A recognised row: its words, left to right.
    using Row = std::vector<Word>;

    // The rows as lines in reading order: each row whole, top to bottom, except where the page is in
    // columns: where a gutter that none of three or more rows crosses runs beside a block of wrapped prose,
    // the lines left of it come before those right of it.
    static QStringList readingOrder(const std::vector<Row>& rows);

    // How much to enlarge a grayscale image of screen text before reading it: 2 where its lines of text
    // are lower than Tesseract reads well, else 1.
    static int textScale(const QImage& gray);

private:
    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;
    class Loan;

    Result<std::vector<Row>> recognizeBand(const QImage& gray, int top, int bottom, int scale);
    Engine borrow();
    void giveBack(Engine engine);

    QString m_dataPath;
    mutable std::mutex m_mutex;
    std::vector<Engine> m_idle;
    QThreadPool m_helpers;  // last, so gone before the engines
};

}  // namespace corvalume
