#pragma once

#include <QString>

namespace corvalume {

// Something about where the settings are kept that the user should hear of. Reading settings never fails:
// a problem only ever means defaults in place of what was stored, or a change kept for this run alone.
struct UserDefaultsProblem {
    enum class Kind {
        movedAside,  // what was stored could not be read; it was moved to `path` and the settings start empty
        notSaved,    // a change could not be written into the folder `path`, for `reason`; it lasts this run
    };

    Kind kind = Kind::notSaved;
    QString path;
    QString reason;  // one sentence; empty for movedAside

    friend bool operator==(const UserDefaultsProblem&, const UserDefaultsProblem&) = default;
};

}  // namespace corvalume
