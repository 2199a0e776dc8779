#pragma once

#include "Models/CaptureShutterSound.h"

#include <QColor>
#include <QWidget>

namespace corvalume {

class CaptureStore;
struct NotchViewEnvironment;

// The shutter choice of the sound block: a heading and one tile per shutter sound, each with its camera
// picture. A click makes the tile's sound the shutter sound and plays it once at the chosen volume.
class ShutterSoundPickerView final : public QWidget {
    Q_OBJECT

public:
    ShutterSoundPickerView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent = nullptr);

    // How a tile is drawn for its state; `hover`, `lift` and `press` run from 0 to 1 as they ease in.
    struct TileStyle {
        QColor background;
        QColor accentWash;  // drawn over the background; transparent when unselected
        QColor border;
        bool badge = false;
        bool glow = false;
        double scale = 1;
        double offsetY = 0;  // negative is up
        double opacity = 1;
    };
    static TileStyle tileStyle(bool selected, double hover, double lift, double press, bool reduceMotion);

    static constexpr int tileHeight = 94;
    static constexpr double hoverDuration = 0.15;
    static constexpr double pressDuration = 0.1;
};

}  // namespace corvalume
