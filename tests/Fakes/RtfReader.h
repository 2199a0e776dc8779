#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvalume {

// Reads back the RTF the clipboard writes, the way a word processor would: the text it shows, the
// pictures it embeds and every control word it meets. Enough RTF for tests, no more.
struct RtfReading {
    struct Picture {
        QStringList controlWords;  // inside the picture's group, in order ("pngblip", "picw640", ...)
        QByteArray data;           // the hex decoded
    };

    QString text;               // \par as "\n", \tab as "\t", \uN as the UTF-16 unit N
    std::vector<Picture> pictures;
    QStringList controlWords;   // every control word outside pictures, with its parameter ("fs26")
    int maxDepth = 0;
    bool balanced = false;      // every group closed, nothing after the document's group

    static std::optional<RtfReading> read(const QByteArray& rtf);
};

}  // namespace corvalume
