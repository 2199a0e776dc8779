#pragma once

#include <Qt>

#include <chrono>

class QDrag;

namespace corvalume {

// Runs a drag as QDrag::exec(actions, defaultAction) does, and drops it where the user let it go.
//
// Qt's drag on X11 tells the window under the pointer where the drag is (XdndPosition) and, until that
// window has answered (XdndStatus), passes over every further move; once the answer comes it tells
// nothing more until the pointer moves again. At the button's release it drops or gives up by the last
// answer it has. So a drag that reaches another application and is let go a moment later, before that
// application has answered about the place where it was let go, is given up over a window that takes
// it: on a busy machine, where the moves arrive together and the answers late, a plain quick drag.
//
// Here a release over another application's window that takes drops waits, with the drag's image where
// it was let go, until that application has answered about the place of the release, then drops or gives
// up by that answer; an application that has not answered within `answerPatience` is taken as one that
// does not take the drop, and the drag is given up. A release over nothing that takes drops, or over a
// window of this application (whose answers Qt has at once), ends the drag at once, as before. Escape
// still cancels while the drag waits. Outside X11 this is QDrag::exec.
struct XcbDropWhereLetGo {
    // How long a release over another application waits for each of its answers. An application answers in
    // a few milliseconds, a busy one in a second or two; one that has not answered by then is hung, and the
    // drag's image goes back rather than stand where it was let go.
    std::chrono::milliseconds answerPatience = std::chrono::seconds(5);

    Qt::DropAction operator()(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) const;
};

}  // namespace corvalume
