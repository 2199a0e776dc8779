#pragma once

#include <QImage>
#include <QSize>

namespace corvalume {

// The largest pictures, in device pixels, that a view showing a capture the moment it arrives needs: the
// capture card's own size, and the screen's for its entrance, which begins at the captured window's size.
// An empty size: that picture is not made.
struct CapturePictureSizes {
    QSize card;
    QSize screen;
};

// Pictures of a capture's screenshot, made from the grabbed pixels on the capture's worker in the pass
// that encodes the PNG, so that showing the capture decodes nothing on the main thread. They travel
// beside the capture record, never in it, and are not kept once shown.
struct CapturePictures {
    QImage card;    // fitted into CapturePictureSizes::card
    QImage window;  // the window's pixels, fitted into CapturePictureSizes::screen (the pixels themselves
                    // when they fit)

    bool isEmpty() const { return card.isNull() && window.isNull(); }

    // From `pixels`, smoothly scaled down where they are larger; null pictures for null pixels.
    static CapturePictures make(const QImage& pixels, const CapturePictureSizes& sizes);
};

}  // namespace corvalume
