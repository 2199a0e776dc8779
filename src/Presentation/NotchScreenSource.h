#pragma once

#include "Presentation/NotchGeometry.h"

#include <QObject>

#include <vector>

namespace corvalume {

// The screens the notch can hang from, in the bottom-left, y-up space, and word of any change (a screen
// added, removed, moved, resized, or a new primary). Main thread only.
class NotchScreenSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~NotchScreenSource() override = default;

    virtual std::vector<NotchScreen> screens() const = 0;

Q_SIGNALS:
    void screensChanged();
};

}  // namespace corvalume
