/*
 * Checks grapheme-cluster counting and cutting in text:: against ICU's character break iterator
 * run over the whole text. Fixed cases and thousands of random texts are used, the random ones
 * drawn from an alphabet of characters that take part in the joining rules. CharacterCounter must
 * give the same count when fed the same text in pieces. Further tests cover utf8Length against the
 * real encoding and the removal of control and format characters. The random generators have fixed
 * seeds, so every run repeats the same texts.
 */
#include "Support/UnicodeText.h"

#include <QRandomGenerator>

#include <unicode/ubrk.h>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// The reference: the boundaries ICU's character iterator finds over the whole text at once.
std::vector<qsizetype> referenceBoundaries(const QString& text)
{
    // The empty locale string selects ICU's root rules. ubrk_next skips position 0, so each
    // boundary is the end of one cluster, the last equals text.size(), and empty text gives none.
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                       int32_t(text.size()), &status);
    std::vector<qsizetype> boundaries;
    for (int32_t next = ubrk_next(breaks); next != UBRK_DONE; next = ubrk_next(breaks))
        boundaries.push_back(next);
    ubrk_close(breaks);
    return boundaries;
}

qsizetype referenceCount(const QString& text)
{
    return qsizetype(referenceBoundaries(text).size());
}

// Characters that take part in the joining rules: CR and LF, combining marks, regional indicators, a
// zero-width joiner between pictographs, Hangul jamo, a prepended mark, plus plain ASCII.
const QStringList kAlphabet = {
    u"a"_s, u" "_s, u"\r"_s, u"\n"_s, u"\t"_s, u"\u0301"_s, u"\u0308"_s, u"e"_s, u"\U0001F1F8"_s, u"\U0001F1EA"_s,
    u"\U0001F468"_s, u"\u200D"_s, u"\U0001F469"_s, u"\U0001F3FD"_s, u"\u1100"_s, u"\u1161"_s, u"\u11A8"_s,
    u"\u0600"_s, u"\u0915"_s, u"\u094D"_s, u"\u00E9"_s, u"#"_s, u"\uFE0F"_s, u"\u20E3"_s,
};

// Length counts alphabet entries, not UTF-16 units; the supplementary-plane entries take two units
// each.
QString randomText(QRandomGenerator& random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += kAlphabet[random.bounded(int(kAlphabet.size()))];
    return text;
}

TEST(UnicodeText, CountsGraphemeClusters)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype count;
    };
    // Three regional indicators give a flag plus a lone indicator, hence 2; the whole joined
    // family and the keycap sequence are one character each.
    const std::vector<Case> cases = {
        {"empty", u""_s, 0},
        {"ascii", u"abc def"_s, 7},
        {"CR LF is one character", u"a\r\nb"_s, 3},
        {"lone CR and LF", u"\n\r"_s, 2},
        {"combining mark joins its base", u"e\u0301x"_s, 2},
        {"combining mark after a line feed stands alone", u"\n\u0301"_s, 2},
        {"flag pairs", u"\U0001F1F8\U0001F1EA\U0001F1F8"_s, 2},
        {"family emoji", u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, 1},
        {"pictograph and virama keep their own characters", u"\U0001F469 \u094D\r\U0001F1EA"_s, 4},
        {"keycap", u"#\uFE0F\u20E3"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::characterCount(c.text), c.count);
    }
}

TEST(UnicodeText, PrefixesEndOnCharacterBoundaries)
{
    // Characters are a, b, CR LF, c with its accent, d, the flag and e. So 3 ends after CR LF, 4
    // takes the accented c, and 6 ends after the flag.
    const QString text = u"ab\r\nc\u0301d\U0001F1F8\U0001F1EAe"_s;
    EXPECT_EQ(text::leftCharacters(text, 0), u""_s);
    EXPECT_EQ(text::leftCharacters(text, 3), u"ab\r\n"_s);
    EXPECT_EQ(text::leftCharacters(text, 4), u"ab\r\nc\u0301"_s);
    EXPECT_EQ(text::leftCharacters(text, 6), u"ab\r\nc\u0301d\U0001F1F8\U0001F1EA"_s);
    EXPECT_EQ(text::leftCharacters(text, 99), text);
    // prefixLength gives a UTF-16 length, and a negative count gives 0.
    EXPECT_EQ(text::prefixLength(text, -1), 0);
}

TEST(UnicodeText, AgreesWithWholeTextSegmentationOnRandomTexts)
{
    QRandomGenerator random(20261214);
    for (int round = 0; round < 2000; ++round) {
        const QString text = randomText(random, random.bounded(1, 40));
        SCOPED_TRACE(round);
        const qsizetype expected = referenceCount(text);
        ASSERT_EQ(text::characterCount(text), expected) << qPrintable(text.toUtf8().toHex(' '));

        // take runs from 0 to one past the count, so asking for too many is covered; it must clamp
        // to the whole text.
        const qsizetype take = random.bounded(int(expected) + 2);
        const std::vector<qsizetype> boundaries = referenceBoundaries(text);
        // take 0 ends at 0; otherwise the end of the take-th cluster is boundaries[take - 1],
        // clamped to the last boundary.
        const qsizetype end = take == 0 ? 0 : boundaries[std::min<std::size_t>(take, boundaries.size()) - 1];
        ASSERT_EQ(text::prefixLength(text, take), end);
    }
}

TEST(CharacterCounter, CountsPiecesAsOneText)
{
    struct Case {
        const char* name;
        QStringList pieces;
    };
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"empty pieces", {u""_s, u"a"_s, u""_s}},
        {"combining mark starts a piece", {u"Title: "_s, u"\u0301e"_s}},
        {"CR ends a piece, LF starts the next", {u"line\r"_s, u"\n\n## next"_s}},
        {"flag split across pieces", {u"x\U0001F1F8"_s, u"\U0001F1EA\U0001F1F8\U0001F1EA"_s}},
        {"one regional indicator per piece", {u"\U0001F1F8"_s, u"\U0001F1EA"_s, u"\U0001F1F8"_s}},
        {"emoji joined across pieces", {u"\U0001F468"_s, u"\u200D"_s, u"\U0001F469"_s}},
        {"single-character pieces", {u"e"_s, u"\u0301"_s, u"\u0308"_s, u"x"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter must carry state across pieces. CR then LF, a split flag, or a joiner
        // between pieces must count as the joined text does.
        text::CharacterCounter counter;
        for (const QString& piece : c.pieces)
            counter.append(piece);
        EXPECT_EQ(counter.count(), referenceCount(c.pieces.join(QString())));
    }
}

TEST(CharacterCounter, AgreesWithTheWholeTextOnRandomSplits)
{
    QRandomGenerator random(42);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        QStringList pieces;
        // One to five pieces of zero to five entries each, so empty pieces and splits inside
        // clusters both come up.
        const int pieceCount = random.bounded(1, 6);
        for (int i = 0; i < pieceCount; ++i)
            pieces << randomText(random, random.bounded(0, 6));
        text::CharacterCounter counter;
        for (const QString& piece : pieces)
            counter.append(piece);
        const QString whole = pieces.join(QString());
        ASSERT_EQ(counter.count(), referenceCount(whole)) << qPrintable(whole.toUtf8().toHex(' '));
    }
}

}  // namespace

namespace {

TEST(Utf8Length, MatchesTheEncodedSize)
{
    // Each case is compared with the length of toUtf8(), covering one-, two-, three- and four-byte
    // forms.
    const QString cases[] = {
        QString(),
        u"plain ASCII"_s,
        u"\u00e9\u00df"_s,               // two bytes each
        u"\u20ac\uFFFD"_s,               // three bytes each
        u"\U0001F600 and \U0001D11E"_s,  // surrogate pairs: four bytes each
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(qPrintable(text.toUtf8().toHex(' ')));
        EXPECT_EQ(text::utf8Length(text), text.toUtf8().size());
    }
    // A lone surrogate has no UTF-8 form: it counts as the replacement character would.
    EXPECT_EQ(text::utf8Length(QString(QChar(0xD800)) + u"x"_s), 4);
    EXPECT_EQ(text::utf8Length(u"x"_s + QChar(0xDC00)), 4);
}

}  // namespace

namespace {

TEST(WithoutControlCharacters, DropsC0ButTabAndLineFeedDelAndC1)
{
    struct Case {
        const char* name;
        QString text, expected;
    };
    // The Latin-1 title is given an explicit length of 12 so its NUL is kept. U+0085 is a C1
    // control and is dropped, while U+00A0 and U+00FF are not controls and stay.
    const Case cases[] = {
        {"plain", u"Grüße — café 🍎"_s, u"Grüße — café 🍎"_s},
        {"NUL and C1 from a Latin-1 title", QString::fromLatin1("Bad\0Title\x80\x9f!", 12), u"BadTitle!"_s},
        {"every other C0 control", u"a\x01\x07\x08\x0b\x0c\r\x1b\x1f"_s + u"b"_s, u"ab"_s},
        {"tab and line feed stay", u"one\ttwo\nthree"_s, u"one\ttwo\nthree"_s},
        {"DEL", u"x\x7fy"_s, u"xy"_s},
        {"neighbours stay", u" ~\u00a0\u00ff\u200b"_s, u" ~\u00a0\u00ff\u200b"_s},
        {"only controls", u"\x01\x02\u0085"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::withoutControlCharacters(c.text), c.expected);
    }
}

TEST(WithoutFormatCharacters, DropsEveryFormatCharacterAndNothingElse)
{
    struct Case {
        const char* name;
        QString text, expected;
    };
    // Bidirectional marks, embeddings, isolates, joiners, soft hyphen, word joiner, byte order
    // mark and tag characters all go. Spaces, tabs, combining marks and even a lone surrogate
    // stay.
    const Case cases[] = {
        {"plain", u"Grüße — café 🍎"_s, u"Grüße — café 🍎"_s},
        {"Chromium's right-to-left title", u"\u200e\u202bمرحبا بالعالم\u202c\u200e - Chromium"_s,
         u"مرحبا بالعالم - Chromium"_s},
        {"marks and isolates", u"\u200fשלום\u2067x\u2069\u2066y\u2068z\u202d\u202e"_s, u"שלוםxyz"_s},
        {"zero-width space and joiners, soft hyphen, word joiner, byte order mark",
         u"a\u200cb\u200dc\u00add\u2060e\ufefff\u200bg"_s, u"abcdefg"_s},
        {"Arabic letter mark and a tag character beyond the first plane",
         u"\u061cx"_s + QString::fromUcs4(U"\U000E0041") + u"y"_s, u"xy"_s},
        {"emoji joined by a joiner come apart, each kept", QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB"),
         QString::fromUcs4(U"\U0001F469\U0001F4BB")},
        {"spaces, controls and combining marks stay", u" \u00a0\u2003\t\u0301\u0651"_s, u" \u00a0\u2003\t\u0301\u0651"_s},
        {"only format characters", u"\u200e\u202b\u202c\u200e"_s, QString()},
        {"a lone surrogate stays", QString(QChar(0xD800)) + u"\u200ea"_s, QString(QChar(0xD800)) + u"a"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::withoutFormatCharacters(c.text), c.expected);
    }
}

}  // namespace
