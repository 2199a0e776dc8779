#pragma once

#include <QObject>

namespace corvalume {

// The desktop's Reduce Motion answer. Animations ask it when they start; views that animate follow
// reduceMotionChanged to settle at once when it turns on. Main thread only.
class MotionPreference : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool reduceMotion() const = 0;

Q_SIGNALS:
    void reduceMotionChanged(bool reduceMotion);
};

}  // namespace corvalume
