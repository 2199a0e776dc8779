#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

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

// `text` with its letter case folded under `locale`'s case rules, for comparing texts without regard to
// case, in composed form (canonically equivalent texts fold alike). Only case is folded: accents and
// character widths stay. Unicode's full case folding ("ß" is "ss"), except that where the locale's
// language writes a dotted and a dotless i as two letters (Turkish, Azerbaijani), "I" folds to "ı" and
// "İ" to "i".
QString caseFolded(const QString& text, const QLocale& locale);
// True when `locale`'s case rules pair "I" with the dotless "ı" and "İ" with "i".
bool hasDotlessI(const QLocale& locale);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype characterCount(QStringView text);
// The first `count` user-perceived characters of `text` (all of it when it is shorter).
QString leftCharacters(const QString& text, qsizetype count);
// Length in UTF-16 code units of the first `count` user-perceived characters of `text` (all of it when
// it is shorter). Only the part of `text` up to that point is examined, give or take a few characters.
qsizetype prefixLength(QStringView text, qsizetype count);

// Number of bytes `text` takes in UTF-8, counted without encoding it. A lone surrogate, which has no
// UTF-8 form, counts as the three bytes of a replacement character.
qint64 utf8Length(QStringView text);

// `text` without the control characters that names from outside (window titles, application names, file
// names) may carry and nothing should show, copy or write: C0 controls other than tab and line feed, DEL
// and the C1 controls.
QString withoutControlCharacters(QString text);
// `text` without its format characters (general category Cf): bidirectional marks, embeddings and
// isolates, zero-width joiners and non-joiners, the soft hyphen, the byte order mark, tag characters. They
// change how a text is laid out, not what it says, and one part of the desktop may wrap a name in them
// where another does not (Chromium puts a right-to-left page title between embeddings in its window
// title, not in its accessible name): names are compared without them.
QString withoutFormatCharacters(const QString& text);

// True for a character that ends a line: line feed, carriage return, vertical tab, form feed, next line
// (U+0085), line separator (U+2028) and paragraph separator (U+2029).
bool isLineBreak(QChar c);
// `text` on one line: every line break and tab becomes a space. For names from outside (window titles,
// application names) written where a line of their own is expected, which they must not end or extend.
QString oneLine(QString text);

// Counts the characters of a text fed in pieces, as if the pieces were one text: a piece that begins
// with a combining mark, or a line feed after a piece that ends with a carriage return, joins the
// character before it.
class CharacterCounter {
public:
    void append(QStringView piece);
    qsizetype count() const { return m_count; }

private:
    QString m_last;  // the last character fed so far
    qsizetype m_count = 0;
};

}  // namespace corvalume::text
