#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>

namespace corvalume {

// Encodes the pixels of `image` as PNG: its colour space travels along, nothing else of the source does
// (no text, no dates, no resolution). The one encoder for screenshots, captured and imported alike.
// Compression favours speed: the Up filter at deflate level 1 encodes a window screenshot about three
// times faster than libpng's adaptive filters at level 6, at a similar size (run-length deflate is as
// fast but makes screenshots much larger).
// A large picture is cut into bands of rows that the global thread pool's workers compress at the same
// time, the calling thread among them (but never the GUI thread, which only waits); their streams join
// into the one zlib stream of an ordinary PNG. Small pictures, and any picture when the pool offers one
// thread, are one stream on the calling thread.
// Absent for a null image or when encoding fails. Any thread.
std::optional<QByteArray> encodePng(const QImage& image);

// encodePng begun while the picture's rows are still being written, top row first: the global pool's
// workers compress the bands whose rows are final while the writing thread goes on, and that thread takes
// its part once it has written the last row. The PNG is byte for byte what encodePng makes of the
// finished picture. A picture encodePng would convert, or write as one stream, is encoded whole at the
// end. Called by the thread writing the rows; on the GUI thread, finish() only waits, as encodePng does.
class PngEncodeAlongside {
public:
    // `image` has its final size, format and colour space; its rows are written through a pointer taken
    // before this call, never through a QImage sharing them (which would copy them away).
    explicit PngEncodeAlongside(const QImage& image);
    // An encode not finished is abandoned: the bands begun settle, the rest are dropped.
    ~PngEncodeAlongside();
    PngEncodeAlongside(const PngEncodeAlongside&) = delete;
    PngEncodeAlongside& operator=(const PngEncodeAlongside&) = delete;

    // Rows [0, rows) are final.
    void rowsWritten(int rows);
    // Every row is written: the PNG of `image`, which is the picture given at the start (another picture,
    // say turned upright since, is encoded whole). Absent when encoding fails, as for encodePng.
    std::optional<QByteArray> finish(const QImage& image);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// How encodePng cuts a picture into bands, measured with bench/png_encoding.cpp. Visible for that bench
// and the tests.
namespace PngBands {

// Pictures with fewer unfiltered PNG bytes are one stream: waking other threads and waiting for them
// costs about half a millisecond, which bands of smaller pictures did not always win back.
inline constexpr qsizetype parallelBytes = 1024 * 1024;
// A band holds about a sixteenth of the picture's unfiltered bytes, so that the cores share the work
// evenly, within these bounds: smaller bands cost more than they share, larger ones gain little.
inline constexpr int bandsWanted = 16;
inline constexpr qsizetype smallestBandBytes = 64 * 1024;
inline constexpr qsizetype largestBandBytes = 256 * 1024;

// The rows of each band (the last may have fewer) of a picture of `height` rows of `rowBytes` unfiltered
// bytes: as many whole rows as fit in its band's bytes, at least one.
int rowsPerBand(qsizetype rowBytes, int height);

// Seams for the tests and the bench; nothing in the application sets them. Neither may change while an
// encode runs.
// The size from which pictures are cut into bands (parallelBytes unless set).
void setParallelBytes(qsizetype bytes);
// When set and true for a band, that band's compression fails halfway, as running out of memory would.
void setBandFault(bool (*fails)(int band));

}  // namespace PngBands

}  // namespace corvalume
