#pragma once

#include "Platform/TextRecognizer.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace corvalume {

// Text recognition with Tesseract 5: the LSTM engine with the English data Debian installs. Tesseract's
// layout analysis (one column of blocks) finds where the text is; then each block, or a band of lines of a
// tall one, is read as one block of rows, at twice its size where its text is small, by one engine per core
// at once. Rows come back whole, top to bottom; columns of wrapped prose side by side are put back one after
// the other. Engines are set up when needed (about 80 ms each), lent to one reader at a time and kept for
// the next recognition until releaseIdle() frees those not in use. Unless OMP_THREAD_LIMIT says otherwise,
// one engine uses one core.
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

    // A block of text the layout analysis found: its box and the boxes of its lines, top to bottom.
    struct Block {
        QRect box;
        std::vector<QRect> lines;
    };
    // The parts of the page to read one by one, in reading order: each block whole, or, when it has more
    // than `linesPerPart` lines, cut into bands of about that many lines across the gaps between its lines,
    // never through one.
    static std::vector<QRect> parts(const std::vector<Block>& blocks, int linesPerPart);

private:
    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;
    class Loan;

    Result<std::vector<Block>> findBlocks(const QImage& gray);
    static Result<std::vector<Row>> readPart(tesseract::TessBaseAPI& api, const QImage& gray, const QRect& part,
                                             int milliseconds);
    Engine borrow();
    void giveBack(Engine engine);

    QString m_dataPath;
    mutable std::mutex m_mutex;
    std::vector<Engine> m_idle;
    QThreadPool m_helpers;  // last, so gone before the engines
};

}  // namespace corvalume
