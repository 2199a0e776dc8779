#pragma once

#include <QObject>

namespace corvalume {

// Whether a compositing manager runs, and word when that changes. Without one, translucent windows show
// black where they are clear, so rounded windows take a mask instead. Main thread only.
class CompositorWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~CompositorWatch() override = default;

    virtual bool isCompositing() const = 0;

Q_SIGNALS:
    void compositingChanged(bool compositing);
};

}  // namespace corvalume
