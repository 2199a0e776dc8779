#pragma once

#include <QtGlobal>

#include <vector>

namespace corvalume {

class XcbConnection;

// The processes that own `windows`, in their order: what each window says in _NET_WM_PID, else what the
// X server knows of the client that made it (the X-Resource extension's client-ID query, which answers
// for clients on this machine). 0 where neither tells, as for a window of a remote client. Every request
// is sent before the first answer is read. Any thread, as long as the connection outlives the call.
std::vector<qint32> windowProcesses(XcbConnection& x, const std::vector<quint32>& windows);

// The process that owns `window`, as windowProcesses() tells it; 0 when it cannot be told.
qint32 windowProcess(XcbConnection& x, quint32 window);

}  // namespace corvalume
