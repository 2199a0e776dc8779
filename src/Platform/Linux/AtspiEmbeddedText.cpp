/*
 * Reads and rewrites AT-SPI2 container text, in which each embedded child sits as one object
 * replacement character. embeddedObjectOffsets turns UTF-16 indexes into code-point offsets.
 * onlyEmbeddedObjects tests whether the text is only such characters and white space.
 * withEmbeddedTexts puts each child's text in place of its character, line by line, taking
 * embeddedTexts in the order the characters appear across the whole text.
 */
#include "Platform/Linux/AtspiEmbeddedText.h"

#include <QStringList>

#include <algorithm>

namespace corvalume::atspi {

std::vector<int> embeddedObjectOffsets(const QString& text)
{
    std::vector<int> offsets;
    int codePoint = 0;
    // codePoint advances once per pass, and a surrogate pair uses up one more index inside the
    // body. So "x", then a surrogate pair, then U+FFFC gives offset 2, although its UTF-16 index
    // is 3.
    for (qsizetype i = 0; i < text.size(); ++i, ++codePoint) {
        if (text[i] == objectReplacementCharacter)
            offsets.push_back(codePoint);
        else if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return offsets;
}

bool onlyEmbeddedObjects(const QString& text)
{
    // The contains test is needed because all_of is true for an empty or all-space string.
    return text.contains(objectReplacementCharacter)
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == objectReplacementCharacter || c.isSpace(); });
}

QString withEmbeddedTexts(const QString& text, const std::vector<QString>& embeddedTexts)
{
    if (!text.contains(objectReplacementCharacter))
        return text;
    // next counts characters across all lines. The n-th one in the whole text gets
    // embeddedTexts[n] even when lines without objects lie between.
    size_t next = 0;
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (!line.contains(objectReplacementCharacter)) {
            lines.append(line);
            continue;
        }
        QString replaced;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c != objectReplacementCharacter) {
                replaced.append(c);
                continue;
            }
            // A missing entry reads as empty, so any surplus characters are dropped.
            QString embedded = next < embeddedTexts.size() ? embeddedTexts[next] : QString();
            ++next;
            // Object characters nested in the child's own text are stripped too, so none stays in
            // the result.
            embedded.remove(objectReplacementCharacter);
            if (!embedded.isEmpty()) {
                replaced.append(embedded);
                continue;
            }
            // "a ¤ b" without the object reads "a b".
            const bool spaceBefore = replaced.isEmpty() || replaced.back().isSpace();
            // Example "a ¤ b": when ¤ is met, replaced is "a ", so spaceBefore is true and the
            // next space is skipped, giving "a b".
            if (spaceBefore && i + 1 < line.size() && line[i + 1].isSpace())
                ++i;
        }
        replaced = replaced.trimmed();
        if (!replaced.isEmpty())
            lines.append(replaced);
    }
    return lines.join(u'\n');
}

}  // namespace corvalume::atspi
