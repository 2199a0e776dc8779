#pragma once

#include <QString>

// Text comparisons under canonical equivalence, at user-perceived character (grapheme cluster)
// boundaries, and character counts in grapheme clusters: how the system compares and measures text.
namespace corvalume::text {

// True when both texts are canonically equivalent ("e" + U+0301 equals "é").
bool equal(const QString& a, const QString& b);
// True when `text` begins with `prefix` and the match ends at a character boundary of `text`.
bool hasPrefix(const QString& text, const QString& prefix);
// True when `text` ends with `suffix` and the match starts at a character boundary of `text`.
bool hasSuffix(const QString& text, const QString& suffix);
// True when `needle` occurs in `text` with both ends of the occurrence on character boundaries.
bool contains(const QString& text, const QString& needle);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text);
// The first `count` user-perceived characters of `text` (all of it when it is shorter).
QString leftCharacters(const QString& text, qsizetype count);

}  // namespace corvalume::text
