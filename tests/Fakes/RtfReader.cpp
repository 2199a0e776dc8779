/*
 * Walks the RTF bytes once, keeping the group depth and the depths at which a picture group and
 * the font table opened. Text inside either of those groups never reaches the reading's text,
 * picture hex is decoded into the latest picture, and every other control word is recorded with
 * its parameter. A stray closing brace, a backslash at the end, an unknown control symbol, a byte
 * of 0x80 or above outside a picture, or anything after the last brace gives nullopt. A document
 * left unclosed still gives a reading, with balanced false.
 */
#include "Fakes/RtfReader.h"

#include <QChar>

namespace corvalume {

std::optional<RtfReading> RtfReading::read(const QByteArray& rtf)
{
    RtfReading reading;
    int depth = 0;
    int pictureDepth = 0;  // depth of the open picture group, 0 when none
    int fontTableDepth = 0;
    bool closedDocument = false;
    qsizetype i = 0;
    const qsizetype size = rtf.size();

    auto appendText = [&](QChar c) {
        if (pictureDepth == 0 && fontTableDepth == 0)
            reading.text += c;
    };

    while (i < size) {
        const char c = rtf[i];
        // Checked before the byte is looked at, so even a line feed after the closing brace fails
        // the read.
        if (closedDocument)
            return std::nullopt;  // something after the document's last brace
        if (c == '{') {
            reading.maxDepth = std::max(reading.maxDepth, ++depth);
            ++i;
        } else if (c == '}') {
            if (depth == 0)
                return std::nullopt;
            // A picture or font table ends when the group that held its control word closes,
            // compared before depth drops for that group.
            if (depth == pictureDepth)
                pictureDepth = 0;
            if (depth == fontTableDepth)
                fontTableDepth = 0;
            if (--depth == 0)
                closedDocument = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= size)
                return std::nullopt;
            const char s = rtf[i];
            if (s == '\\' || s == '{' || s == '}') {
                appendText(QChar(s));
                ++i;
                continue;
            }
            if (!QChar::isLetter(s))
                return std::nullopt;  // no other control symbol is ever written
            QByteArray word;
            while (i < size && QChar::isLetter(rtf[i]) && rtf[i] < 0x7f)
                word += rtf[i++];
            QByteArray parameter;
            if (i < size && rtf[i] == '-')
                parameter += rtf[i++];
            while (i < size && rtf[i] >= '0' && rtf[i] <= '9')
                parameter += rtf[i++];
            if (i < size && rtf[i] == ' ')
                ++i;  // the delimiter
            const QString full = QString::fromLatin1(word + parameter);
            // The pict word itself is recorded nowhere; it opens a new Picture, which the later
            // words and hex of this group fill.
            if (word == "pict") {
                pictureDepth = depth;
                reading.pictures.push_back({});
                continue;
            }
            if (pictureDepth != 0) {
                reading.pictures.back().controlWords << full;
                continue;
            }
            if (word == "fonttbl")
                fontTableDepth = depth;
            reading.controlWords << full;
            if (word == "par") {
                appendText(u'\n');
            } else if (word == "tab") {
                appendText(u'\t');
            } else if (word == "u") {
                appendText(QChar(char16_t(static_cast<qint16>(parameter.toInt()))));
                if (i < size)
                    ++i;  // the fallback character (\uc1)
            }
        } else {
            if (pictureDepth != 0) {
                QByteArray hex;
                while (i < size && rtf[i] != '}' && rtf[i] != '{' && rtf[i] != '\\') {
                    if (rtf[i] != '\n' && rtf[i] != '\r')
                        hex += rtf[i];
                    ++i;
                }
                reading.pictures.back().data += QByteArray::fromHex(hex);
                continue;
            }
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;  // the document is ASCII
            appendText(QChar(c));
            ++i;
        }
    }
    // Empty input also ends here, with no text and balanced false.
    reading.balanced = depth == 0 && closedDocument;
    return reading;
}

}  // namespace corvalume
