#pragma once

#include "Platform/Linux/Recognition/RecognitionLanguages.h"
#include "Platform/TextRecognizer.h"

#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace corvalume {

// Text recognition with Tesseract 5: the LSTM engine with English data and that of the user's languages
// installed (see RecognitionLanguages). Tesseract's layout analysis finds where the text is: an image of
// nothing but text (a terminal, a page) is one block of rows; one with fields, buttons and panes is one column of blocks. Then each block, or a band of lines of
// a tall one, is read as one block of rows, at twice its size where its text is small, by one engine per core
// at once. Rows come back whole, top to bottom; columns of wrapped prose side by side are put back one after
// the other. Each part is read with English first, and, where that is not confident, with the user's other
// languages too. Where data of a script none of the user's languages covers is installed and the largest
// part reads in English as text of another script does, that part is also read with that data: when that
// reads with clearly more confidence, the shot is in that script, and the whole is read again with that
// language first. Engines are set up when needed (about 80 ms each for English), lent to one reader at a
// time and kept for the next recognition until releaseIdle() frees those not in use. Unless
// OMP_THREAD_LIMIT says otherwise, one engine uses one core.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataPath`: the folder holding the language data (eng.traineddata...); empty for Tesseract's own.
    // `localeSettings`: the user's locale settings, which name their languages.
    explicit TesseractTextRecognizer(QString dataPath = {},
                                     QStringList localeSettings = recognition::localeSettings());
    ~TesseractTextRecognizer() override;

    Result<QString> recognize(const QImage& image) override;
    QString languageNote() const override;
    // The languages read with, as Tesseract is given them ("rus+eng"); empty before the first recognition.
    QString readingLanguages() const;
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

    // How to read a grayscale image of screen text.
    struct Look {
        int scale = 1;          // how much to enlarge it: 2 where its letters are smaller than Tesseract reads well
        bool textOnly = true;   // nothing but letters: no frames of fields or buttons, no rules, no pictures
    };
    static Look look(const QImage& gray);

    // A block of text the layout analysis found: its box and the boxes of its lines, top to bottom.
    struct Block {
        QRect box;
        std::vector<QRect> lines;
    };
    // Tesseract's layout analysis may take the columns of a table for blocks of their own. Blocks that share
    // a row, with nothing but blank between them on it, are joined into one, in the place of the first: a
    // table's rows are read whole.
    static std::vector<Block> joinedRows(const std::vector<Block>& blocks, const QImage& gray);
    // The parts of the page to read one by one, in reading order: each block whole, or, when it has more
    // than `linesPerPart` lines, cut into bands of about that many lines across the gaps between its lines,
    // never through one.
    static std::vector<QRect> parts(const std::vector<Block>& blocks, int linesPerPart);

    // How much more a part's mean word confidence (0 to 100) must be, read with another script's data than
    // with the user's languages, for the shot to be taken as in that script. Measured on the terminal and
    // window fixtures: Russian text reads about 40 more with Russian than with English data, English text
    // 25 to 50 less.
    static constexpr int betterConfidence = 20;
    // A part read with English data with less mean word confidence than this is read with the user's
    // languages too, and the more confident reading kept. English text reads 80 to 96 (xterm's bitmap font
    // the lowest), Russian text about 50.
    static constexpr int confidentReading = 70;
    // A largest part read with English data with less mean word confidence than this may be in another
    // script: it is read with the other scripts' data installed. Text in Cyrillic reads about 50 in English.
    static constexpr int otherScriptReading = 60;

private:
    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;
    class Loan;
    struct Reading;

    Result<recognition::LanguagePlan> plan();
    Result<std::vector<Block>> findBlocks(const QImage& gray, const QString& languages);
    Result<Reading> readAll(const QImage& gray, const std::vector<QRect>& areas,
                            const std::pair<QString, QString>& with, const QStringList& trials,
                            const QElapsedTimer& clock);
    static Result<std::vector<Row>> readPart(tesseract::TessBaseAPI& api, const QImage& gray, const QRect& part,
                                             int milliseconds, int* confidence = nullptr);
    Engine borrow(const QString& languages);
    void giveBack(const QString& languages, Engine engine);

    QString m_dataPath;
    QStringList m_localeSettings;
    mutable std::mutex m_mutex;
    std::map<QString, std::vector<Engine>> m_idle;  // by the languages they read
    std::optional<recognition::LanguagePlan> m_plan;
    QThreadPool m_helpers;  // last, so gone before the engines
};

}  // namespace corvalume
