#include "Platform/Linux/AtspiEmbeddedText.h"

#include <QStringList>

namespace corvalume::atspi {

std::vector<int> embeddedObjectOffsets(const QString& text)
{
    std::vector<int> offsets;
    int codePoint = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++codePoint) {
        if (text[i] == objectReplacementCharacter)
            offsets.push_back(codePoint);
        else if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return offsets;
}

QString withEmbeddedTexts(const QString& text, const std::vector<QString>& embeddedTexts)
{
    if (!text.contains(objectReplacementCharacter))
        return text;
    size_t next = 0;
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (!line.contains(objectReplacementCharacter)) {
            lines.append(line);
            continue;
        }
        QString replaced;
        for (const QChar c : line) {
            if (c != objectReplacementCharacter) {
                replaced.append(c);
                continue;
            }
            if (next < embeddedTexts.size()) {
                QString embedded = embeddedTexts[next];
                replaced.append(embedded.remove(objectReplacementCharacter));
            }
            ++next;
        }
        if (!replaced.trimmed().isEmpty())
            lines.append(replaced);
    }
    return lines.join(u'\n');
}

}  // namespace corvalume::atspi
