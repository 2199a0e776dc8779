#include "Support/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace corvalume::text {

namespace {

QString canonical(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// ICU's character break iterator: the extended grapheme clusters of Unicode's text segmentation, the same
// for a piece of text whatever script surrounds it. One per thread, pointed at each text in turn.
struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

UBreakIterator* characterBreaks(QStringView text)
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        Q_ASSERT(U_SUCCESS(status));
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(opened);
    }();
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    Q_ASSERT(U_SUCCESS(status));
    return iterator.get();
}

bool isBoundary(const QString& text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    return ubrk_isBoundary(characterBreaks(text), int32_t(position)) != 0;
}

struct Scan {
    qsizetype characters = 0;  // whole characters passed
    qsizetype end = 0;         // code units they take
    qsizetype lastStart = 0;   // where the last of them begins
};

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// A character boundary lies at `at` whatever surrounds the two code units around it: between two ASCII
// characters other than CR LF no rule of the segmentation joins anything (the characters that extend,
// prepend or pair with others are all outside ASCII).
bool isCertainBoundary(QChar before, QChar after)
{
    return isAscii(before) && isAscii(after) && !(before == u'\r' && after == u'\n');
}

bool isCertainBoundary(QStringView text, qsizetype at)
{
    return at <= 0 || at >= text.size() || isCertainBoundary(text[at - 1], text[at]);
}

// Walks at most `limit` characters of `text` from its start. ASCII runs are counted directly; everything
// else goes through the break iterator one stretch at a time, each stretch running between two certain
// boundaries, so the iterator never needs context from outside the stretch.
Scan scan(QStringView text, qsizetype limit)
{
    Scan result;
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size && result.characters < limit) {
        const QChar c = text[at];
        if (isAscii(c) && (at + 1 == size || isAscii(text[at + 1]))) {
            result.lastStart = at;
            at += (c == u'\r' && at + 1 < size && text[at + 1] == u'\n') ? 2 : 1;
            ++result.characters;
            continue;
        }
        qsizetype stretchEnd = at + 1;
        while (!isCertainBoundary(text, stretchEnd))
            ++stretchEnd;
        const QStringView stretch = text.sliced(at, stretchEnd - at);
        UBreakIterator* breaks = characterBreaks(stretch);
        qsizetype previous = 0;
        for (qsizetype next = ubrk_next(breaks); next != UBRK_DONE && result.characters < limit;
             next = ubrk_next(breaks)) {
            result.lastStart = at + previous;
            ++result.characters;
            previous = next;
        }
        at += previous;
    }
    result.end = at;
    return result;
}

}  // namespace

bool equal(const QString& a, const QString& b)
{
    return a == b || canonical(a) == canonical(b);
}

bool hasPrefix(const QString& text, const QString& prefix)
{
    const QString t = canonical(text);
    const QString p = canonical(prefix);
    return t.startsWith(p) && isBoundary(t, p.size());
}

bool hasSuffix(const QString& text, const QString& suffix)
{
    const QString t = canonical(text);
    const QString s = canonical(suffix);
    return t.endsWith(s) && isBoundary(t, t.size() - s.size());
}

bool contains(const QString& text, const QString& needle)
{
    const QString t = canonical(text);
    const QString n = canonical(needle);
    if (n.isEmpty())
        return true;
    for (qsizetype at = t.indexOf(n); at >= 0; at = t.indexOf(n, at + 1)) {
        if (isBoundary(t, at) && isBoundary(t, at + n.size()))
            return true;
    }
    return false;
}

bool hasDotlessI(const QLocale& locale)
{
    // ICU knows which languages lowercase "I" to the dotless "ı": the locale's lowercase of it tells.
    const QByteArray name = locale.name().toLatin1();
    const UChar capitalI = u'I';
    UChar lower[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lower, 4, &capitalI, 1, name.constData(), &status);
    return U_SUCCESS(status) && length == 1 && lower[0] == 0x0131;
}

QString caseFolded(const QString& text, const QLocale& locale)
{
    // Composed first: a dotted capital I spelt as "I" and a combining dot above is the one letter "İ",
    // which the Turkic rules fold to "i" (folded apart, the "I" would become "ı").
    const QString composed = canonical(text);
    if (composed.isEmpty())
        return composed;
    const uint32_t options = hasDotlessI(locale) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    const auto source = reinterpret_cast<const UChar*>(composed.utf16());
    QString folded(composed.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()), source,
                                   int32_t(composed.size()), options, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {  // full folding may lengthen the text ("ß" is "ss")
        folded.resize(length);
        status = U_ZERO_ERROR;
        length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()), source,
                               int32_t(composed.size()), options, &status);
    }
    if (U_FAILURE(status))
        return composed;
    folded.resize(length);
    // Folding may leave a letter and a combining mark that compose ("ǰ" folds to "j" and a caron).
    return canonical(folded);
}

qsizetype characterCount(QStringView text)
{
    return scan(text, text.size()).characters;
}

qsizetype prefixLength(QStringView text, qsizetype count)
{
    return count <= 0 ? 0 : scan(text, count).end;
}

QString leftCharacters(const QString& text, qsizetype count)
{
    return text.left(prefixLength(text, count));
}

void CharacterCounter::append(QStringView piece)
{
    if (piece.isEmpty())
        return;
    if (m_last.isEmpty() || isCertainBoundary(m_last.back(), piece.front())) {
        const Scan s = scan(piece, piece.size());
        m_count += s.characters;
        m_last = piece.sliced(s.lastStart).toString();
        return;
    }
    // The piece may join the last character (a combining mark, the LF of a CR LF, the second regional
    // indicator of a flag...): count the last character again together with the piece's beginning, up to
    // the first certain boundary, and the rest of the piece on its own.
    qsizetype head = 1;
    while (!isCertainBoundary(piece, head))
        ++head;
    QString joined = m_last;
    joined += piece.first(head);
    const Scan joinedScan = scan(joined, joined.size());
    m_count += joinedScan.characters - 1;
    if (head == piece.size()) {
        m_last = joined.sliced(joinedScan.lastStart);
        return;
    }
    const QStringView rest = piece.sliced(head);
    const Scan restScan = scan(rest, rest.size());
    m_count += restScan.characters;
    m_last = rest.sliced(restScan.lastStart).toString();
}

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

QString withoutControlCharacters(QString text)
{
    const auto isControl = [](QChar c) {
        const char16_t unit = c.unicode();
        return (unit < 0x20 && unit != u'\t' && unit != u'\n') || (unit >= 0x7f && unit <= 0x9f);
    };
    // Most names have none: they come back as they are, without a copy.
    if (std::any_of(text.cbegin(), text.cend(), isControl))
        text.removeIf(isControl);
    return text;
}

QString withoutFormatCharacters(const QString& text)
{
    // By code point, so that the tag characters beyond the first plane are found too.
    QString result;
    bool dropped = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : char32_t(text.at(i).unicode());
        const qsizetype length = c > 0xFFFF ? 2 : 1;
        if (QChar::category(c) == QChar::Other_Format) {
            if (!dropped)
                result = text.left(i);
            dropped = true;
        } else if (dropped) {
            result += QStringView(text).mid(i, length);
        }
        i += length;
    }
    // Most names have none: they come back as they are, without a copy.
    return dropped ? result : text;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case 0x0B: case 0x0C: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QString oneLine(QString text)
{
    const auto breaks = [](QChar c) { return c == u'\t' || isLineBreak(c); };
    // Most names have none: they come back as they are, without a copy.
    if (std::any_of(text.cbegin(), text.cend(), breaks))
        std::replace_if(text.begin(), text.end(), breaks, QChar(u' '));
    return text;
}

}  // namespace corvalume::text
