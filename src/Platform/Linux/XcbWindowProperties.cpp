/*
 * Reads X window properties and turns text properties into QString. An XcbPropertyRequest sends
 * GetProperty when it is built and keeps only its sequence number. take() waits for that reply
 * once; values() then reads the answer as 32-bit words and text() as 8-bit text. text() picks the
 * encoding from the property's type atom and decodes through decodeTextProperty(). Compound text
 * is converted by Xlib on a separate, process-wide display that a mutex guards.
 */
#include "Platform/Linux/XcbWindowProperties.h"

#include "Platform/Linux/XcbConnection.h"

#include <QStringDecoder>

#include <xcb/xcb.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace corvalume {

namespace {

// Xlib converts compound text only through a display of its own (for the encoding's atom): one
// connection for the whole process, opened on first use and used under a lock.
std::optional<QString> fromCompoundText(const QByteArray& bytes)
{
    // Function statics shared by all callers. A failed open leaves the pointer null, so later
    // calls try to open it again.
    static std::mutex mutex;
    static Display* display = nullptr;
    const std::lock_guard lock(mutex);
    if (!display)
        display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;

    XTextProperty property{};
    // The bytes are not copied; they only need to live through the conversion below, and the
    // caller holds them.
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
    property.encoding = XInternAtom(display, "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = static_cast<unsigned long>(bytes.size());
    char** list = nullptr;
    int count = 0;
    // Success only when every character converted; a positive answer counts the ones that did not.
    const int status = Xutf8TextPropertyToTextList(display, &property, &list, &count);
    // Partial conversions, with a positive count of failures, are rejected as firmly as errors.
    if (status != Success) {
        if (list)
            XFreeStringList(list);
        return std::nullopt;
    }
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(QString::fromUtf8(list[i]));
    if (list)
        XFreeStringList(list);
    // A list of "a" and "b" comes back as "a", NUL, "b".
    return parts.join(QChar(u'\0'));
}

}  // namespace

std::optional<QString> decodeTextProperty(XTextEncoding encoding, const QByteArray& bytes)
{
    switch (encoding) {
    case XTextEncoding::latin1:
        return QString::fromLatin1(bytes);
    case XTextEncoding::utf8: {
        // Stateless decoding takes the bytes as one whole, so a single invalid or truncated
        // sequence rejects the whole property.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    case XTextEncoding::compoundText:
        // Empty compound text is the empty string and needs no display.
        return bytes.isEmpty() ? std::optional(QString()) : fromCompoundText(bytes);
    case XTextEncoding::unknown:
        break;
    }
    return std::nullopt;
}

XcbPropertyRequest::XcbPropertyRequest(XcbConnection& x, quint32 window, quint32 property, quint32 type,
                                       quint32 maxWords)
    : m_x(&x)
{
    // With no connection or a property atom of 0, nothing is sent. m_pending stays false, so
    // take() gives an empty Answer and the destructor has nothing to discard.
    if (!x.isValid() || !property)
        return;
    // Never deletes the property. It reads from offset 0, at most maxWords 32-bit units, so longer
    // values are cut to maxWords × 4 bytes.
    m_sequence = xcb_get_property(x.get(), 0, window, property, type ? type : quint32(XCB_GET_PROPERTY_TYPE_ANY), 0, maxWords)
                     .sequence;
    m_pending = true;
}

// The moved-from request stops being pending, so only one of the two objects reads or discards the
// reply.
XcbPropertyRequest::XcbPropertyRequest(XcbPropertyRequest&& other) noexcept
    : m_x(other.m_x)
    , m_sequence(other.m_sequence)
    , m_pending(std::exchange(other.m_pending, false))
{
}

XcbPropertyRequest::~XcbPropertyRequest()
{
    // An unread reply must be discarded, or xcb keeps it queued for the connection's lifetime.
    if (m_pending)
        xcb_discard_reply(m_x->get(), m_sequence);
}

XcbPropertyRequest::Answer XcbPropertyRequest::take()
{
    if (!m_pending)
        return {};
    // Cleared before waiting: each request is answered at most once, and a second read gets the
    // empty Answer.
    m_pending = false;
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_x->get(), xcb_get_property_cookie_t{m_sequence}, &error));
    std::free(error);
    // A failed request or a missing property (type None) gives the empty Answer, whose format 0
    // fails both readers' checks.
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
    // Trailing bytes that do not fill a word are dropped: 10 bytes give 2 values.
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
    XTextEncoding encoding = XTextEncoding::unknown;
    if (answer.type == XCB_ATOM_STRING)
        encoding = XTextEncoding::latin1;
    else if (answer.type == m_x->atom("UTF8_STRING"))
        encoding = XTextEncoding::utf8;
    else if (answer.type == m_x->atom("COMPOUND_TEXT"))
        encoding = XTextEncoding::compoundText;
    // Unknown types and text that does not decode both become the empty string.
    return decodeTextProperty(encoding, answer.data).value_or(QString());
}

}  // namespace corvalume
