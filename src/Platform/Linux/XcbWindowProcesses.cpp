/*
 * Finds the process behind each window of a list, keeping the results at the inputs' indices. It
 * first sends a one-word _NET_WM_PID GetProperty for every window and only then reads the answers.
 * Windows still without a pid are asked of the X-Resource extension's client-ID query, again all
 * sent before any reply is read. Where neither source answers, the result stays 0.
 */
#include "Platform/Linux/XcbWindowProcesses.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <limits>
#include <utility>

namespace corvalume {

namespace {

// Only 1 through INT32_MAX are pids: 0, or a value with the top bit set such as 4294967295, gives
// 0.
qint32 usablePid(quint32 value)
{
    return value > 0 && value <= quint32(std::numeric_limits<qint32>::max()) ? qint32(value) : 0;
}

}  // namespace

std::vector<qint32> windowProcesses(XcbConnection& x, const std::vector<quint32>& windows)
{
    std::vector<qint32> pids(windows.size(), 0);
    if (!x.isValid())
        return pids;
    // Every request is built before the first values() call, which waits for its reply, so the
    // round trips overlap.
    std::vector<XcbPropertyRequest> named;
    named.reserve(windows.size());
    for (const quint32 window : windows)
        named.emplace_back(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    for (size_t i = 0; i < windows.size(); ++i) {
        const std::vector<quint32> value = named[i].values();
        // A missing property, or one that is not exactly one 32-bit word, leaves 0.
        if (value.size() == 1)
            pids[i] = usablePid(value.front());
    }

    // Tk, Xaw and many older toolkits never set _NET_WM_PID; the server knows the process of every
    // local client by its socket.
    xcb_connection_t* c = x.get();
    const xcb_query_extension_reply_t* resource = xcb_get_extension_data(c, &xcb_res_id);
    // Without the extension the _NET_WM_PID results are final, zeros included.
    if (!resource || !resource->present)
        return pids;
    std::vector<std::pair<size_t, xcb_res_query_client_ids_cookie_t>> asked;
    for (size_t i = 0; i < windows.size(); ++i) {
        // Windows that already have a pid, and window 0, are not asked.
        if (pids[i] || !windows[i])
            continue;
        const xcb_res_client_id_spec_t spec{windows[i], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        asked.emplace_back(i, xcb_res_query_client_ids(c, 1, &spec));
    }
    for (const auto& [i, cookie] : asked) {
        const auto reply = xcbAnswer(c, xcb_res_query_client_ids_reply, cookie);
        if (!reply)
            continue;
        // The first id in the reply that carries a local pid of one word is used; the rest are
        // ignored.
        for (auto id = xcb_res_query_client_ids_ids_iterator(reply.get()); id.rem; xcb_res_client_id_value_next(&id)) {
            if (!(id.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                || xcb_res_client_id_value_value_length(id.data) != 1)
                continue;
            pids[i] = usablePid(*xcb_res_client_id_value_value(id.data));
            break;
        }
    }
    return pids;
}

qint32 windowProcess(XcbConnection& x, quint32 window)
{
    // windowProcesses() returns one element per input window, so front() exists even when the
    // answer is 0.
    return windowProcesses(x, {window}).front();
}

}  // namespace corvalume
