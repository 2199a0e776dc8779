#pragma once

#include <QString>

#include <vector>

// Text with embedded objects, as AT-SPI2 hands it out: each object (a link inside a paragraph, a frame,
// a comment's anchor) sits in its container's text as one U+FFFC OBJECT REPLACEMENT CHARACTER.
namespace corvalume::atspi {

inline constexpr QChar objectReplacementCharacter{0xFFFC};

// The offsets of the object replacement characters of `text`, in order, counted in code points as
// AT-SPI2 counts them.
std::vector<int> embeddedObjectOffsets(const QString& text);

// Whether `text` holds embedded objects and nothing else but white space: a container's text, all of
// which its children show.
bool onlyEmbeddedObjects(const QString& text);

// `text` with its n-th object replacement character replaced by `embeddedTexts[n]` when there is one and
// it is not empty, and dropped otherwise. A line that held an object loses the white space at its ends,
// and a dropped object the space doubled around it; a line left blank goes, line break included.
QString withEmbeddedTexts(const QString& text, const std::vector<QString>& embeddedTexts = {});

}  // namespace corvalume::atspi
