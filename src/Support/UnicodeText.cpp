#include "Support/UnicodeText.h"

#include <QTextBoundaryFinder>

namespace corvalume::text {

namespace {

QString canonical(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

bool isBoundary(const QString& text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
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

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString leftCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

}  // namespace corvalume::text
