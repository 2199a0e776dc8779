#pragma once

#include "Presentation/NotchScreenSource.h"

class QScreen;

namespace corvalume {

// The application's screens as Qt sees them (RandR outputs on X11), with frames converted into the
// bottom-left, y-up space; signals every screen added, removed, moved or resized and every new primary.
class QtNotchScreenSource final : public NotchScreenSource {
    Q_OBJECT

public:
    explicit QtNotchScreenSource(QObject* parent = nullptr);

    std::vector<NotchScreen> screens() const override;

private:
    void watch(QScreen* screen);
};

}  // namespace corvalume
