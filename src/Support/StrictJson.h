#pragma once

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonParseError>

namespace corvalume {

// Parses a stored JSON document as Qt does, but refuses what JSON's grammar does not allow and Qt's parser
// lets through: numbers such as "0.", "256." or ".256e3", "01" or "+1". `error`, when given, says why a
// document was refused; a refused document gives a null QJsonDocument.
QJsonDocument parseStrictJson(QByteArrayView json, QJsonParseError* error = nullptr);

// Whether every number outside the strings of `json` is written as JSON's grammar allows.
bool hasOnlyJsonNumbers(QByteArrayView json);

}  // namespace corvalume
