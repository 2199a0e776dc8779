#include "Platform/Linux/XcbWindowProperties.h"

#include "Platform/Linux/XcbConnection.h"

#include <xcb/xcb.h>

#include <cstring>
#include <utility>

namespace corvalume {

XcbPropertyRequest::XcbPropertyRequest(XcbConnection& x, quint32 window, quint32 property, quint32 type,
                                       quint32 maxWords)
    : m_x(&x)
{
    if (!x.isValid() || !property)
        return;
    m_sequence = xcb_get_property(x.get(), 0, window, property, type ? type : quint32(XCB_GET_PROPERTY_TYPE_ANY), 0, maxWords)
                     .sequence;
    m_pending = true;
}

XcbPropertyRequest::XcbPropertyRequest(XcbPropertyRequest&& other) noexcept
    : m_x(other.m_x)
    , m_sequence(other.m_sequence)
    , m_pending(std::exchange(other.m_pending, false))
{
}

XcbPropertyRequest::~XcbPropertyRequest()
{
    if (m_pending)
        xcb_discard_reply(m_x->get(), m_sequence);
}

XcbPropertyRequest::Answer XcbPropertyRequest::take()
{
    if (!m_pending)
        return {};
    m_pending = false;
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_x->get(), xcb_get_property_cookie_t{m_sequence}, &error));
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());  // in bytes
    return {reply->type, reply->format, QByteArray(bytes, length)};
}

std::vector<quint32> XcbPropertyRequest::values()
{
    const Answer answer = take();
    if (answer.format != 32)
        return {};
    std::vector<quint32> result(static_cast<size_t>(answer.data.size()) / 4);
    if (!result.empty())  // an empty property (no state at all) has no storage to copy from or to
        std::memcpy(result.data(), answer.data.constData(), result.size() * 4);
    return result;
}

QString XcbPropertyRequest::text()
{
    const Answer answer = take();
    if (answer.format != 8)
        return {};
    if (answer.type == XCB_ATOM_STRING)
        return QString::fromLatin1(answer.data);
    return QString::fromUtf8(answer.data);
}

}  // namespace corvalume
