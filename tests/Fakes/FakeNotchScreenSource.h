#pragma once

#include "Presentation/NotchScreenSource.h"

namespace corvalume {

// Screens the test sets; change() reports them as changed.
class FakeNotchScreenSource final : public NotchScreenSource {
    Q_OBJECT

public:
    std::vector<NotchScreen> screens() const override { return list; }
    void change(std::vector<NotchScreen> screens)
    {
        list = std::move(screens);
        Q_EMIT screensChanged();
    }

    std::vector<NotchScreen> list;
};

}  // namespace corvalume
