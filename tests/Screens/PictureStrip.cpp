/*
 * Lays screen pictures side by side in one image: spreadFrames keeps those taken by `end`, picks
 * at most `count` of them spread evenly and captions each with its offset from the first kept one;
 * strip then scales them to one height and draws each caption under its picture.
 */
#include "PictureStrip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace corvalume::screens {

QImage strip(const std::vector<StripFrame>& frames)
{
    // The first picture sets the height for all, capped at 600 pixels.
    const int height = frames.empty() ? 1 : std::min(600, frames.front().image.height());
    constexpr int gap = 6;
    int width = 0;
    std::vector<QImage> scaled;
    for (const StripFrame& frame : frames) {
        scaled.push_back(frame.image.scaledToHeight(height, Qt::SmoothTransformation));
        width += scaled.back().width() + gap;
    }
    // The loop adds a gap after every picture, so the last one is taken off; 24 pixels below hold
    // the captions.
    QImage result(std::max(1, width - gap), height + 24, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    int x = 0;
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        painter.drawImage(x, 0, scaled[i]);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, height, scaled[i].width(), 24), Qt::AlignCenter, frames[i].caption);
        x += scaled[i].width() + gap;
    }
    return result;
}

std::vector<StripFrame> spreadFrames(const std::vector<WindowFollower::Picture>& pictures, double end,
                                     std::size_t count)
{
    std::vector<WindowFollower::Picture> taken;
    std::ranges::copy_if(pictures, std::back_inserter(taken), [&](const auto& picture) { return picture.time <= end; });
    std::vector<StripFrame> frames;
    for (std::size_t i = 0; i < std::min(count, taken.size()); ++i) {
        // With more pictures than `count`, 10 kept pictures and a count of 4 give indices 0, 3, 6
        // and 9.
        const std::size_t index = taken.size() <= count ? i : i * (taken.size() - 1) / (count - 1);
        frames.push_back({taken[index].image,
                          u"+%1 ms"_s.arg(std::lround((taken[index].time - taken.front().time) * 1000))});
    }
    return frames;
}

}  // namespace corvalume::screens
