/*
 * Adds a strict number check on top of Qt's JSON parser. Only a document Qt accepts is rescanned
 * by a lexical pass, which skips strings and checks each run of number characters against JSON's
 * grammar. A failure replaces the document with a null one and reports IllegalNumber at offset 0.
 */
#include "Support/StrictJson.h"

namespace corvalume {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsNumber(char c)
{
    // '+' and '.' start a run so that "+1" and ".5" are checked, and then refused.
    return isDigit(c) || c == '-' || c == '+' || c == '.';
}

bool continuesNumber(char c)
{
    return startsNumber(c) || c == 'e' || c == 'E';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QByteArrayView number)
{
    qsizetype i = 0;
    const qsizetype n = number.size();
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(number[i]))
            ++i;
        return i > start;
    };
    if (i < n && number[i] == '-')
        ++i;
    // A leading 0 is taken alone, so in "01" the '1' is left over and the final check fails.
    if (i < n && number[i] == '0')
        ++i;
    else if (i >= n || !digits())
        return false;
    if (i < n && number[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < n && (number[i] == '+' || number[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    // Anything unread, such as the '.' of "256." or a second '-', refuses the number.
    return i == n;
}

}  // namespace

bool hasOnlyJsonNumbers(QByteArrayView json)
{
    const qsizetype n = json.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = json[i];
        if (c == '"') {
            // A backslash skips the next character, so an escaped quote does not end the string
            // and digits inside strings are never checked.
            for (++i; i < n && json[i] != '"'; ++i) {
                if (json[i] == '\\')
                    ++i;
            }
            ++i;
        } else if (startsNumber(c)) {
            const qsizetype start = i;
            while (i < n && continuesNumber(json[i]))
                ++i;
            if (!isJsonNumber(json.sliced(start, i - start)))
                return false;
        } else {
            // Letters of true, false and null are skipped one at a time. An 'e' only continues a
            // run that a number character started.
            ++i;
        }
    }
    return true;
}

QJsonDocument parseStrictJson(QByteArrayView json, QJsonParseError* error)
{
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    // Numbers are checked only after Qt succeeds, so Qt's own error and offset are kept otherwise.
    if (parseError.error == QJsonParseError::NoError && !hasOnlyJsonNumbers(json)) {
        parseError.error = QJsonParseError::IllegalNumber;
        parseError.offset = 0;
        document = QJsonDocument();
    }
    if (error)
        *error = parseError;
    return document;
}

}  // namespace corvalume
