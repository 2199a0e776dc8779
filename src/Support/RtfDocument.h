#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace corvalume {

// Builds a rich-text (RTF) document of PNG pictures and text, the form rich text takes on the X11
// clipboard. Every character of the text is escaped, so text from other applications can never act as
// RTF: backslashes and braces are quoted, line breaks and tabs become their control words, other control
// characters are dropped, and everything outside ASCII is written as a Unicode escape.
class RtfDocument {
public:
    RtfDocument();

    // The PNG bytes unchanged, as a picture of `pixelSize` pixels shown at `displaySize` points.
    void addPngPicture(const QByteArray& png, QSize pixelSize, QSize displaySize);
    // Text in the body font; `pointSize` 0 keeps the reader's default size.
    void addText(const QString& text, int pointSize = 0);

    // The finished document, in ASCII.
    QByteArray toRtf() const;

    // The text as RTF body text (the escaping described above).
    static QByteArray escaped(const QString& text);

private:
    QByteArray m_body;
};

}  // namespace corvalume
