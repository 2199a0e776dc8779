/*
 * Lets a panel's key handler take Escape, running the optional handler and accepting the event.
 */
#include "Windows/PanelEscape.h"

#include <QKeyEvent>

namespace corvalume {

bool takePanelEscape(QKeyEvent& event, const std::function<void()>& onEscape)
{
    if (event.key() != Qt::Key_Escape)
        return false;
    if (onEscape)
        onEscape();
    event.accept();
    return true;
}

}  // namespace corvalume
