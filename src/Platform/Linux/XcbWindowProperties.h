#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace corvalume {

class XcbConnection;

// How the bytes of a text property are encoded, by the property's type.
enum class XTextEncoding {
    latin1,        // STRING
    utf8,          // UTF8_STRING
    compoundText,  // COMPOUND_TEXT
    unknown,       // any other type
};

// The text of a text property: STRING as Latin-1, UTF8_STRING as UTF-8, COMPOUND_TEXT through Xlib's own
// conversion. Nothing for any other type, for UTF-8 that is not valid, and for compound text Xlib cannot
// convert whole (or without an X display to convert with). The elements of a list stay separated by NUL.
std::optional<QString> decodeTextProperty(XTextEncoding encoding, const QByteArray& bytes);

// One GetProperty request, sent at construction and answered on first read, so that many can be in
// flight at once. An unread answer is discarded. Any thread, as long as the connection outlives it.
class XcbPropertyRequest {
public:
    // `type` 0 accepts any type; `maxWords` bounds the answer (in 32-bit units).
    XcbPropertyRequest(XcbConnection& x, quint32 window, quint32 property, quint32 type = 0, quint32 maxWords = 4096);
    ~XcbPropertyRequest();
    XcbPropertyRequest(XcbPropertyRequest&& other) noexcept;
    XcbPropertyRequest& operator=(XcbPropertyRequest&&) = delete;
    XcbPropertyRequest(const XcbPropertyRequest&) = delete;
    XcbPropertyRequest& operator=(const XcbPropertyRequest&) = delete;

    // The 32-bit values (CARDINAL, WINDOW, ATOM lists); empty when missing or of another format.
    std::vector<quint32> values();
    // Text as decodeTextProperty() reads it; empty when missing or not decodable.
    QString text();

private:
    struct Answer {
        quint32 type = 0;
        int format = 0;
        QByteArray data;
    };
    Answer take();

    XcbConnection* m_x;
    unsigned int m_sequence = 0;
    bool m_pending = false;
};

}  // namespace corvalume
