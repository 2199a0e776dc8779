/*
 * Builds the text a batch copy carries, in two forms. The full form is a header followed, for each
 * shot, by a numbered boundary, a screenshot note and that capture's own context text.
 * fullCharacterCount measures that same text by feeding the identical pieces to a character
 * counter without assembling it, so fullText, countContextText and CaptureResult::contextText must
 * change together. The compact form gives each shot a budget from compactBudget. compactShot then
 * assembles an identifying head, the primary source with repeated lines removed, and notes,
 * shrinking each part with clipped so that no excerpt exceeds its budget.
 */
#include "Models/BatchContextText.h"

#include "Models/CaptureBatch.h"
#include "Support/UnicodeText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume::BatchContextText {

namespace {

constexpr qsizetype kAppNameLimit = 180;
constexpr qsizetype kWindowTitleLimit = 280;
// Caps how much of the primary source deduplicatingLines reads. compactShot uses the smaller of
// this and four times the budget, so a 3,183-character budget reads at most 12,732 characters.
constexpr qsizetype kExaminedLimit = 24'000;
// Upper bounds for the controls list and the capture notes. compactShot takes the smaller of each
// and a fifth of the budget: a budget of 6,000 gives 1,200, so 650 and 600 apply, while a budget
// of 1,000 gives 200 for both.
constexpr qsizetype kControlsLimit = 650;
constexpr qsizetype kNotesLimit = 600;
constexpr qsizetype kRepeatedLineMinimum = 24;  // shorter lines may repeat (separators, numbers, "OK")
// Equals the 64 characters of kControlsHead, including its line feed. controlsSummary subtracts it
// from its limit so that the head plus the clipped list fits that limit.
constexpr qsizetype kControlsHeadCharacters = 64;

const QString kEllipsis = u"\u2026"_s;
const QString kControlsHead = u"Accessibility controls and links (partial; full tree retained):\n"_s;

// The roles whose nodes the controls summary lists. A node with any other role is listed only when
// it has a URL. The set is built once, on the first call.
const QSet<QString>& listedRoles()
{
    static const QSet<QString> roles = {
        u"AXButton"_s,      u"AXLink"_s,       u"AXCheckBox"_s,   u"AXRadioButton"_s,
        u"AXTextField"_s,   u"AXTextArea"_s,   u"AXPopUpButton"_s, u"AXComboBox"_s,
        u"AXMenuButton"_s,  u"AXSlider"_s,     u"AXTab"_s,        u"AXDisclosureTriangle"_s,
    };
    return roles;
}

// Joins a valid surrogate pair into one code point so that letters outside the Basic Multilingual
// Plane count. A lone surrogate is tested as it stands and is never a letter.
bool hasLetter(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t point = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        if (QChar::isLetter(point))
            return true;
    }
    return false;
}

// Lines end at each line feed; a CR LF is one character and not a line feed, so it never ends a line.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            lines << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    // The text after the last line feed is always added. An empty text therefore gives one empty
    // line, and "a\nb\n" gives "a", "b" and "".
    lines << text.sliced(start);
    return lines;
}

// Builds one summary line from the node's kind, a settable flag, its name, its value and its URL.
// The kind is the role description, else the role; the name is the title, else the element
// description. Each part is clipped with an ellipsis. A protected node returns at its kind and a
// marker, so its title, value and URL never appear.
QString controlLine(const AXNode& node)
{
    const QString& kindSource = node.roleDescription.isEmpty() ? node.role : node.roleDescription;
    if (node.isProtected)
        return kindSource + u" [protected]"_s;

    QString line = clipped(kindSource, 40, kEllipsis).text;
    if (node.isSettable)
        line += u" (settable)"_s;
    const QString name = clipped(node.title.isEmpty() ? node.elementDescription : node.title, 100, kEllipsis).text;
    if (!name.isEmpty())
        line += u": "_s + name;
    const QString value = clipped(node.value, 90, kEllipsis).text;
    // The value and the URL are each compared with the clipped part before them, so a field whose
    // value repeats its name is not written twice.
    if (!value.isEmpty() && !text::equal(value, name))
        line += u", Value: "_s + value;
    const QString url = clipped(node.url, 180, kEllipsis).text;
    if (!url.isEmpty() && !text::equal(url, value))
        line += u" \u2014 "_s + url;
    return line;
}

// Feeds the context text of one capture to `counter` piece by piece, in the order the capture assembles
// it, without building it.
void countContextText(text::CharacterCounter& counter, const CaptureResult& capture)
{
    counter.append(u"# Vistrel \u2014 ");
    counter.append(text::oneLine(capture.appName));
    counter.append(u"\n\nWindow: ");
    counter.append(text::oneLine(capture.windowTitle));
    counter.append(u"\n\nCaptured: ");
    counter.append(CaptureResult::isoDate(capture.date));
    if (!capture.accessibilityText.isEmpty()) {
        counter.append(u"\n\n## Accessibility text\n");
        counter.append(capture.accessibilityText);
    }
    if (!capture.ocrText.isEmpty()) {
        counter.append(u"\n\n## Text recognized from screenshot (OCR)\n");
        counter.append(capture.ocrText);
    }
    if (!capture.importedText.isEmpty()) {
        counter.append(u"\n\n## Imported text\n");
        counter.append(capture.importedText);
    }
    if (!capture.axTree.empty()) {
        counter.append(u"\n\n## Accessibility tree\nWindow: \"");
        counter.append(text::oneLine(capture.windowTitle));
        counter.append(u"\", App: ");
        counter.append(text::oneLine(capture.appName));
        counter.append(u".\n");
        // Depth-first, each node before its children: one line per node, indented by one tab per level,
        // continuation lines of a label indented by the line's tabs and two spaces.
        std::vector<std::pair<const AXNode*, int>> stack;
        for (auto it = capture.axTree.rbegin(); it != capture.axTree.rend(); ++it)
            stack.emplace_back(&*it, 0);
        bool first = true;
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            const QString indent(depth, u'\t');
            // A line feed goes before every node but the first, the same as lines joined by line
            // feeds.
            counter.append(first ? indent : u'\n' + indent);
            first = false;
            QString label = node->label();
            if (label.contains(u'\n'))
                label.replace(u'\n', u'\n' + indent + u"  "_s);
            counter.append(label);
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                stack.emplace_back(&*it, depth + 1);
        }
    }
    // Each note becomes a "- " item, and the items are separated by line feeds, as contextText
    // writes them.
    if (!capture.warnings.isEmpty()) {
        counter.append(u"\n\n## Capture notes\n");
        for (qsizetype i = 0; i < capture.warnings.size(); ++i) {
            counter.append(i == 0 ? u"- " : u"\n- ");
            counter.append(capture.warnings[i]);
        }
    }
}

}  // namespace

QString fullHeader(qsizetype shotCount)
{
    return u"# Corvalume \u2014 "_s + QString::number(shotCount) + u" shots \u00B7 Full context"_s;
}

QString compactHeader(qsizetype shotCount)
{
    return u"# Corvalume \u2014 "_s + QString::number(shotCount)
        + u" shots \u00B7 Compact context\n\nLocally prepared excerpts. Any omitted or shortened content is "
          "marked; full originals remain in Corvalume."_s;
}

// The 32,000 characters, less the header and the two-character blank line that joins each excerpt,
// are split evenly and capped at 6,000. For 10 shots the header has 148 characters, so (32,000 −
// 148 − 20) / 10 gives 3,183. For 3 shots the share is about 10,615, so the cap of 6,000 applies.
// A count of zero or less gives 0.
qsizetype compactBudget(qsizetype shotCount)
{
    if (shotCount <= 0)
        return 0;
    const qsizetype shared = CaptureBatch::maximumCompactCharacters - text::characterCount(compactHeader(shotCount))
        - 2 * shotCount;
    return std::min<qsizetype>(CaptureBatch::maximumCompactCharactersPerShot, std::max<qsizetype>(0, shared) / shotCount);
}

QString boundary(qsizetype index, qsizetype total)
{
    return u"--- Shot "_s + QString::number(index) + u" of "_s + QString::number(total) + u" ---"_s;
}

QString screenshotNote(const CaptureResult& capture, qsizetype index, const QSet<QUuid>& unavailableImageIDs)
{
    // Unavailability is checked first, so a listed shot is reported as unavailable rather than by
    // its PNG data.
    if (unavailableImageIDs.contains(capture.id))
        return u"Screenshot: unavailable; text retained."_s;
    if (!capture.pngData)
        return u"Screenshot: none captured."_s;
    return u"Screenshot source: Shot "_s + QString::number(index) + u'.';
}

QString fullText(const std::vector<CaptureResult>& captures, const QSet<QUuid>& unavailableImageIDs)
{
    // No shots gives an empty text with no header.
    if (captures.empty())
        return {};
    const qsizetype n = qsizetype(captures.size());
    QString out = fullHeader(n);
    for (qsizetype i = 0; i < n; ++i) {
        const CaptureResult& capture = captures[std::size_t(i)];
        out += u"\n\n"_s + boundary(i + 1, n) + u'\n' + screenshotNote(capture, i + 1, unavailableImageIDs)
            + u"\n\n"_s + capture.contextText();
    }
    return out;
}

// Must follow fullText piece for piece, so that its count equals the character count of the built
// text.
qsizetype fullCharacterCount(const std::vector<CaptureResult>& captures, const QSet<QUuid>& unavailableImageIDs)
{
    if (captures.empty())
        return 0;
    const qsizetype n = qsizetype(captures.size());
    text::CharacterCounter counter;
    counter.append(fullHeader(n));
    for (qsizetype i = 0; i < n; ++i) {
        const CaptureResult& capture = captures[std::size_t(i)];
        counter.append(u"\n\n"_s + boundary(i + 1, n) + u'\n');
        counter.append(screenshotNote(capture, i + 1, unavailableImageIDs));
        counter.append(u"\n\n");
        countContextText(counter, capture);
    }
    return counter.count();
}

// The text fits when prefixLength reaches its end, so only a text longer than the limit is counted
// further. Example: a 10-character text with limit 5 and marker "…" keeps 4 characters and adds
// "…", 5 in all. A marker longer than the limit is itself cut, which leaves none of the text. A
// negative limit acts as 0.
Excerpt clipped(const QString& text, qsizetype limit, const QString& marker)
{
    limit = std::max<qsizetype>(0, limit);
    if (text::prefixLength(text, limit) == text.size())
        return {text, false};
    const QString cutMarker = text::leftCharacters(marker, limit);
    const qsizetype keep = std::max<qsizetype>(0, limit - text::characterCount(cutMarker));
    return {text::leftCharacters(text, keep) + cutMarker, true};
}

// Reads only the first inputLimit characters, and a line cut at that point is kept as cut. Lines
// are compared after simplified() collapses their white space and NFC normalization. The first
// occurrence stays and later ones are dropped, so a second "Sign in to continue to your account"
// goes while a repeated "OK" stays.
Excerpt deduplicatingLines(const QString& text, qsizetype inputLimit)
{
    const qsizetype end = text::prefixLength(text, std::max<qsizetype>(0, inputLimit));
    const bool stopped = end < text.size();

    QSet<QString> seen;
    QStringList kept;
    qsizetype removed = 0;
    for (QStringView line : splitLines(QStringView(text).first(end))) {
        const QString key = line.toString().simplified();
        // A grapheme takes at least one code unit, so fewer than 24 code units means fewer than 24
        // characters. The cheap size test therefore skips counting short lines without changing
        // the result.
        if (key.size() >= kRepeatedLineMinimum && hasLetter(key)
            && text::characterCount(key) >= kRepeatedLineMinimum) {
            const QString canonicalKey = key.normalized(QString::NormalizationForm_C);
            if (seen.contains(canonicalKey)) {
                ++removed;
                continue;
            }
            seen.insert(canonicalKey);
        }
        kept << line.toString();
    }
    // Lines are rejoined with plain line feeds, and a CR LF stays inside its line. The excerpt
    // counts as shortened when lines were removed or reading stopped early.
    return {kept.join(u'\n'), removed > 0 || stopped, removed, stopped};
}

// Walks the tree depth-first, each node before its children, and lists nodes with a listed role or
// a URL. Each entry counts its line plus 3, for "- " and the joining line feed. Because the walk
// stops only once that total reaches the limit, the last entry can overshoot; the final clipped
// trims the list to the limit less the head and adds a marker.
QString controlsSummary(const std::vector<AXNode>& roots, qsizetype limit)
{
    QStringList lines;
    qsizetype total = 0;
    std::vector<const AXNode*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const AXNode* node = stack.back();
        stack.pop_back();
        if (listedRoles().contains(node->role) || !node->url.isEmpty()) {
            const QString line = controlLine(*node);
            lines << u"- "_s + line;
            total += text::characterCount(line) + 3;
            if (total >= limit)
                break;
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(&*it);
    }
    if (lines.isEmpty())
        return u"[Accessibility tree omitted: no controls or links to list. Full tree retained in Corvalume.]"_s;
    return kControlsHead
        + clipped(lines.join(u'\n'), std::max<qsizetype>(0, limit - kControlsHeadCharacters),
                  u"\n[\u2026 more controls or links omitted.]"_s)
              .text;
}

// Each note is cut to one character more than the room left, so a note that does not fit pushes
// the text just past the limit. That stops the loop and makes the final clipped replace the tail
// with the shortened-notes marker. Notes after it are not read.
Excerpt compactWarnings(const QStringList& notes, qsizetype limit)
{
    QString text;
    for (const QString& note : notes) {
        if (!text.isEmpty())
            text += u'\n';
        text += u"- "_s;
        text += text::leftCharacters(note, std::max<qsizetype>(0, limit - text::characterCount(text) + 1));
        if (text::characterCount(text) > limit)
            break;
    }
    return clipped(text, limit, u"\n[Capture notes shortened; full notes retained in Corvalume.]"_s);
}

// The primary source is the first non-empty one in the order accessibility, imported, OCR, the
// same order readableText uses; the other sources are only named in a note. The body gets the
// budget left after the head, the notes, the title, the removal line and the blank lines between
// parts. A last clipped at the full budget bounds the whole excerpt.
Excerpt compactShot(const CaptureResult& capture, qsizetype index, qsizetype total, qsizetype budget,
                    const QSet<QUuid>& unavailableImageIDs)
{
    const Excerpt app = clipped(text::oneLine(capture.appName), kAppNameLimit, kEllipsis);
    const Excerpt window = clipped(text::oneLine(capture.windowTitle), kWindowTitleLimit, kEllipsis);
    bool shortened = app.isShortened || window.isShortened;
    const QString head = boundary(index, total) + u'\n' + screenshotNote(capture, index, unavailableImageIDs)
        + u"\nApp: "_s + app.text + u"\nWindow: "_s + window.text + u"\nCaptured: "_s
        + CaptureResult::isoDate(capture.date);

    struct Source {
        QString name;
        const QString* text;
    };
    std::vector<Source> sources;
    for (const Source& source : {Source{u"Accessibility text"_s, &capture.accessibilityText},
                                 Source{u"Imported text"_s, &capture.importedText},
                                 Source{u"Text recognized from screenshot (OCR)"_s, &capture.ocrText}}) {
        if (!source.text->isEmpty())
            sources.push_back(source);
    }
    const Source* primary = sources.empty() ? nullptr : &sources.front();

    // With no primary source an empty text is examined, which removes nothing and never stops
    // early.
    const Excerpt examined = deduplicatingLines(primary ? *primary->text : QString(),
                                                std::min(kExaminedLimit, 4 * budget));
    shortened = shortened || examined.isShortened;

    QStringList notes;
    if (examined.didStopExamining)
        notes << u"[Remaining source not examined in compact context; full text retained in Corvalume.]"_s;
    if (sources.size() >= 2) {
        QStringList others;
        for (std::size_t i = 1; i < sources.size(); ++i)
            others << sources[i].name;
        notes << u"[Additional sources omitted in compact context: "_s + others.join(u", "_s)
                + u". Full sources retained in Corvalume.]"_s;
        shortened = true;
    }
    if (!capture.axTree.empty()) {
        notes << controlsSummary(capture.axTree, std::min(kControlsLimit, budget / 5));
        shortened = true;  // the tree itself never goes into a compact excerpt
    }
    if (!capture.warnings.isEmpty()) {
        const Excerpt warnings = compactWarnings(capture.warnings, std::min(kNotesLimit, budget / 5));
        notes << u"Capture notes:\n"_s + warnings.text;
        shortened = shortened || warnings.isShortened;
    }

    QString sourcePart = u"No readable text was captured."_s;
    if (primary) {
        const QString title = primary->name + u":\n"_s;
        const qsizetype removed = examined.removedDuplicateLines;
        const QString removal = removed == 0
            ? QString()
            : u"\n[Removed "_s + QString::number(removed) + u" repeated "_s + (removed == 1 ? u"line"_s : u"lines"_s)
                + u" within this source.]"_s;
        qsizetype notesCharacters = 0;
        for (const QString& note : notes)
            notesCharacters += text::characterCount(note);
        // The number of blank lines is one more than the number of notes, since they join the
        // head, the source part and each note. Example: budget 3,183, a 120-character head, two
        // notes of 700 characters in all, a 20-character title and no removal line leave 3,183 −
        // 120 − 700 − 6 − 20 = 2,337.
        const qsizetype room = std::max<qsizetype>(
            0, budget - text::characterCount(head) - notesCharacters - 2 * (notes.size() + 1)
                   - text::characterCount(title) - text::characterCount(removal));
        const Excerpt body = clipped(
            examined.text, room, u"\n[Text shortened to fit compact context; full text retained in Corvalume.]"_s);
        shortened = shortened || body.isShortened;
        sourcePart = title + body.text + removal;
    }

    QStringList parts{head, sourcePart};
    parts << notes;
    const Excerpt final =
        clipped(parts.join(u"\n\n"_s), budget, u"\n[Shot excerpt shortened; full capture retained in Corvalume.]"_s);
    // The early stop is reported as false here because it already became a note and set
    // isShortened; only the count of removed lines is passed on.
    return {final.text, shortened || final.isShortened, examined.removedDuplicateLines, false};
}

}  // namespace corvalume::BatchContextText
