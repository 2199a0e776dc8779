/*
 * Formats a double for geometry traces. std::to_chars in scientific form gives the shortest
 * round-trip digits and a decimal exponent. Those digits are then laid out in exponent form, as a
 * fraction with leading zeros, or as a plain number ending in at least ".0".
 */
#include "Support/TraceNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Above this magnitude a double no longer holds every integer, and the exponent form is written.
constexpr double exponentAbove = 9007199254740992.0;  // 2^53

}  // namespace

QString traceNumber(double value)
{
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value < 0 ? u"-inf"_s : u"inf"_s;
    // Zero is handled here so that signbit can tell "-0.0" from "0.0".
    if (value == 0)
        return std::signbit(value) ? u"-0.0"_s : u"0.0"_s;

    // Shortest round-trip digits and the decimal exponent, from the scientific form "d.ddde±x".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    std::string mantissa = scientific.substr(0, e);
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    std::string text;
    // 1.5e16 gives digits "15" and exponent 16, written "1.5e+16". 1e-5 gives "1e-05", since the
    // exponent is padded to two digits. A magnitude of exactly 2^53 stays in plain form.
    if (exponent < -4 || std::abs(value) > exponentAbove) {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        const int magnitude = std::abs(exponent);
        text += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
    } else if (exponent < 0) {
        // 0.00025 has exponent −4 and digits "25", giving "0." + "000" + "25".
        text = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        const std::size_t integerDigits = std::size_t(exponent) + 1;
        // 268 gives digits "268" and exponent 2, so three integer digits and "268.0". 100000 pads
        // "1" with five zeros to "100000.0". 12.5 splits into "12.5".
        if (digits.size() <= integerDigits)
            text = digits + std::string(integerDigits - digits.size(), '0') + ".0";
        else
            text = digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
    }
    if (negative)
        text.insert(0, 1, '-');
    return QString::fromStdString(text);
}

}  // namespace corvalume
