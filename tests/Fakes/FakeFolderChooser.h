#pragma once

#include "Platform/FolderChooser.h"
#include "Support/Scheduler.h"

#include <vector>

namespace corvalume {

// A folder dialog the test answers: each request is recorded, and answer() posts the user's choice
// through the scheduler, as the dialog reports from the event loop.
class FakeFolderChooser final : public FolderChooser {
public:
    explicit FakeFolderChooser(Scheduler& scheduler) : m_scheduler(scheduler) {}

    void choose(const Request& request, Done done) override { requests.push_back({request, std::move(done)}); }

    // The user picks `folder` (nothing: cancels) in the latest dialog.
    void answer(std::optional<QUrl> folder)
    {
        m_scheduler.post([done = requests.back().done, folder] { done(folder); });
    }

    struct Open {
        Request request;
        Done done;
    };
    std::vector<Open> requests;

private:
    Scheduler& m_scheduler;
};

}  // namespace corvalume
