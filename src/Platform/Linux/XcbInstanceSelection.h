#pragma once

#include "Platform/InstanceSelection.h"
#include "Platform/Linux/XcbConnection.h"

#include <chrono>
#include <optional>

namespace corvalume {

// The claim is the X selection _CORVALUME_INSTANCE_<uid> of the display, owned by a window of a connection
// of its own (the selection is the server's, so every name of the display reaches it; the user's id keeps
// each user's Corvalume apart, as their runtime folders do). The owner window carries the token in its
// _CORVALUME_TOKEN property and the process id in _NET_WM_PID. The server drops the selection when that
// connection closes: when this object ends, or the process however it ends.
//
// Two processes claiming at once: each takes the selection at the server time of its own token's change
// and only when the selection has no owner, the look and the taking inside one grab of the server, so that
// no other claim comes between them; a claim at a time older than the selection's last change takes nothing
// and is made again at a fresh time.
class XcbInstanceSelection final : public InstanceSelection {
public:
    // Connects to $DISPLAY (or `display`).
    explicit XcbInstanceSelection(const QByteArray& display = {});
    ~XcbInstanceSelection() override;

    Outcome claim(const QByteArray& token) override;

    // The selection's name for this process's user.
    static QByteArray selectionName();

private:
    // Publishes `token` on the window and returns the server's time of that change, which the server tells
    // in the PropertyNotify it sends; nothing when it does not within the bound.
    std::optional<quint32> publish(const QByteArray& token);
    // The token published on `window`; empty when it has none of the right form.
    QByteArray tokenOf(quint32 window);

    XcbConnection m_connection;
    quint32 m_window = 0;
    quint32 m_selection = 0;
    quint32 m_tokenProperty = 0;
};

}  // namespace corvalume
