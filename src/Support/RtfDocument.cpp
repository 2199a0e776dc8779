#include "Support/RtfDocument.h"

namespace corvalume {

namespace {

// 128 hex digits encode 64 bytes of PNG per line.
constexpr int kHexPerLine = 128;
// The goal sizes are in twips: a display width of 300 points is written as \picwgoal6000.
constexpr int kTwipsPerPoint = 20;

// One UTF-16 code unit as \uN? with N a signed 16-bit number; "?" is what readers without Unicode show.
void appendUnicodeEscape(QByteArray& out, char16_t unit)
{
    out += "\\u";
    out += QByteArray::number(static_cast<qint16>(unit));
    out += '?';
}

}  // namespace

RtfDocument::RtfDocument() = default;

void RtfDocument::addPngPicture(const QByteArray& png, QSize pixelSize, QSize displaySize)
{
    m_body += "{\\pict\\pngblip\\picw" + QByteArray::number(pixelSize.width()) + "\\pich"
        + QByteArray::number(pixelSize.height()) + "\\picwgoal"
        + QByteArray::number(displaySize.width() * kTwipsPerPoint) + "\\pichgoal"
        + QByteArray::number(displaySize.height() * kTwipsPerPoint) + '\n';
    const QByteArray hex = png.toHex();
    // Reserves room for the hex, one newline per line, and a little slack.
    m_body.reserve(m_body.size() + hex.size() + hex.size() / kHexPerLine + 4);
    for (qsizetype at = 0; at < hex.size(); at += kHexPerLine) {
        m_body += QByteArrayView(hex).sliced(at, std::min<qsizetype>(kHexPerLine, hex.size() - at));
        m_body += '\n';
    }
    m_body += "}";
}

void RtfDocument::addText(const QString& text, int pointSize)
{
    if (text.isEmpty())
        return;
    // \fs counts half-points, so 12 points is written \fs24; the braces keep the size from leaking
    // into later text.
    m_body += pointSize > 0 ? "{\\fs" + QByteArray::number(pointSize * 2) + ' ' : QByteArray("{");
    m_body += escaped(text);
    m_body += '}';
}

QByteArray RtfDocument::toRtf() const
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Sans;}}\\f0\n" + m_body + "}";
}

QByteArray RtfDocument::escaped(const QString& text)
{
    QByteArray out;
    // One eighth of headroom for escapes that expand.
    out.reserve(text.size() + text.size() / 8);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\':
            out += "\\\\";
            continue;
        case u'{':
            out += "\\{";
            continue;
        case u'}':
            out += "\\}";
            continue;
        case u'\t':
            out += "\\tab ";
            continue;
        case u'\r':
            // A CR LF pair produces one paragraph break, not two.
            if (i + 1 < size && text[i + 1] == u'\n')
                ++i;
            out += "\\par\n";
            continue;
        case u'\n':
            out += "\\par\n";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7f)
            continue;  // other control characters carry nothing a reader should see
        if (c < 0x80) {
            out += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            appendUnicodeEscape(out, c);
            appendUnicodeEscape(out, text[++i].unicode());
        } else if (QChar::isSurrogate(c)) {
            appendUnicodeEscape(out, u'\uFFFD');  // a lone half of a pair is no character
        } else {
            appendUnicodeEscape(out, c);
        }
    }
    return out;
}

}  // namespace corvalume
