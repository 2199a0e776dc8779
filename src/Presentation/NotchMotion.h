#pragma once

#include <QPointF>
#include <QSizeF>

namespace corvalume {

// A critically damped spring on a progress value between 0 and 1, evaluated in closed form from the
// moment it was last aimed, so it can be re-aimed at any instant without a jump in position or speed.
// Time is any monotonic clock in seconds.
struct NotchMotion {
    struct Sample {
        double progress = 0;
        double velocity = 0;  // progress per second
        bool isSettled = false;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    static constexpr double defaultFrequency = 40;  // natural angular frequency, per second
    static constexpr double settleDistance = 0.001;
    static constexpr double settleSpeed = 0.02;

    // At rest at `progress` (bounded to 0...1; not finite gives 0).
    NotchMotion(double progress, double time);

    // Jumps to rest at `progress`.
    void reset(double progress, double time);
    // Re-aims at `target`, carrying position and speed over from the spring's state at `time`; with
    // `reduceMotion` it jumps there instead. Returns the sample at `time`.
    Sample retarget(double target, double time, bool reduceMotion = false);
    Sample sample(double time) const;

    // A finite value clamped to 0...1; anything else is 0.
    static double bounded(double value);

    double target = 0;
    double initialProgress = 0;
    double initialVelocity = 0;
    double startTime = 0;
    double frequency = defaultFrequency;
};

// One spring per axis over a size between a fixed minimum (fraction 0) and maximum (fraction 1).
struct NotchSizeMotion {
    struct Sample {
        QSizeF size;
        QPointF velocity;  // points per second on each axis
        bool isSettled = false;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    NotchSizeMotion(const QSizeF& size, const QSizeF& minimum, const QSizeF& maximum, double time);

    Sample retarget(const QSizeF& size, double time, bool reduceMotion = false);
    Sample sample(double time) const;

    // Where `value` lies between `from` and `to`, unclamped; 0 when the range is empty.
    static double fraction(double value, double from, double to);

    QSizeF minimum;
    QSizeF maximum;
    NotchMotion widthMotion;
    NotchMotion heightMotion;
};

}  // namespace corvalume
