#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace corvalume {

// Frees what xcb hands out with malloc (replies, events, errors).
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The reply to `cookie` read with `read` (xcb_get_geometry_reply, ...), or none; an error is only noticed,
// not read.
template <class Reply, class Cookie, class Connection, class Error>
XcbReply<Reply> xcbAnswer(Connection* c, Reply* (*read)(Connection*, Cookie, Error**), Cookie cookie)
{
    Error* error = nullptr;
    XcbReply<Reply> reply(read(c, cookie, &error));
    std::free(error);
    return reply;
}

// One connection of our own to the X server. Each backend that needs its own event stream or must not
// share Qt's connection (a background thread, a record context) opens one.
class XcbConnection {
public:
    // Connects to $DISPLAY (or `display`). Check isValid() or error().
    explicit XcbConnection(const QByteArray& display = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool isValid() const { return m_connection && m_error.isEmpty(); }
    // Why there is no usable connection, as a sentence; empty when there is one.
    const QString& error() const { return m_error; }

    xcb_connection_t* get() const { return m_connection; }
    quint32 root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    // The root window's depth in bits, and whether its pixels are colours of their own (not indices
    // into a colour map).
    int rootDepth() const { return m_rootDepth; }
    bool rootIsTrueColor() const { return m_rootTrueColor; }

    // The atom of `name`, interned once per connection; 0 when the server does not answer.
    quint32 atom(const char* name);
    void flush();

private:
    xcb_connection_t* m_connection = nullptr;
    QString m_error;
    quint32 m_root = 0;
    int m_screenNumber = 0;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    int m_rootDepth = 0;
    bool m_rootTrueColor = false;
    QHash<QByteArray, quint32> m_atoms;
};

// Why the display of `connection` is one the application cannot draw on (a colour-mapped display of 8 bits
// per pixel), as one line; nothing when it can, or when there is no connection.
std::optional<QString> unsupportedDisplay(const XcbConnection& connection);

// Whether this process runs in an X11 session we can work in: a sentence saying why not, or nothing.
std::optional<QString> x11Unavailable();

}  // namespace corvalume
