#include "Support/GeometryTrace.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <string>

namespace corvalume::GeometryTrace {

namespace {

constexpr double exponentAbove = 9007199254740992.0;  // 2^53

}  // namespace

QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form, "d.ddde±x", split into digits and exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1)
        digits.erase(1, 1);  // the decimal point
    const int exponent = std::stoi(scientific.substr(e + 1));

    std::string text = value < 0 ? "-" : "";
    if (exponent < -4 || std::abs(value) > exponentAbove) {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        const int magnitude = std::abs(exponent);
        text += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
    } else if (exponent < 0) {
        text += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        const std::size_t integerDigits = std::size_t(exponent) + 1;
        if (digits.size() <= integerDigits)
            text += digits + std::string(integerDigits - digits.size(), '0') + ".0";
        else
            text += digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
    }
    return QString::fromStdString(text);
}

void append(const QString& path, const QByteArray& line)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

QString pathFromEnvironment(const char* variable)
{
    return qEnvironmentVariable(variable);
}

QByteArray cardLine(double time, QStringView phase, const QRectF& frame, double alpha)
{
    const QString line = number(time) + u' ' + phase.toString() + u' ' + number(frame.x()) + u' ' + number(frame.y()) + u' '
        + number(frame.width()) + u' ' + number(frame.height()) + u' ' + number(alpha) + u'\n';
    return line.toUtf8();
}

}  // namespace corvalume::GeometryTrace
