/*
 * Tells which of several accessibility elements sharing one frame is on top during a walk. add
 * records each element met, keyed by its frame rounded to integers. isUnderneath, for a later
 * element with that frame, asks the session once per frame which element lies at the middle, and
 * caches the answer. When the asked element wins, the ids of the others are added to m_underneath.
 * The number of questions is capped by maximumQuestions, and every question and climbing step must
 * also pass mayAsk.
 */
#include "Services/AccessibilityLayers.h"

#include "Platform/AccessibilitySession.h"
#include "Support/Logging.h"

#include <algorithm>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// Elements laid one over the other are told apart when both sides are at least this long, at most this
// many times a walk, climbing at most this many ancestors from what the application finds on top.
constexpr qreal minimumLayerSide = 48;
constexpr int maximumQuestions = 16;
constexpr int maximumClimb = 64;

bool contains(const std::vector<AccessibleRef>& refs, const AccessibleRef& ref)
{
    return std::find(refs.cbegin(), refs.cend(), ref) != refs.cend();
}

}  // namespace

bool AccessibilityLayers::mayBeLayer(const QRectF& frame)
{
    // A 48×48 frame qualifies; a 47.9×200 frame does not.
    return frame.width() >= minimumLayerSide && frame.height() >= minimumLayerSide;
}

AccessibilityLayers::Key AccessibilityLayers::keyOf(const QRectF& frame)
{
    // toRect rounds, so frames that differ only in fractions can share a key.
    const QRect whole = frame.toRect();
    return {whole.x(), whole.y(), whole.width(), whole.height()};
}

void AccessibilityLayers::add(const QRectF& frame, const AccessibleRef& element, qint64 id)
{
    m_layers[keyOf(frame)].met.push_back({element, id});
}

bool AccessibilityLayers::isUnderneath(AccessibilitySession& session, const AccessibleRef& element,
                                       const QRectF& frame, const std::vector<AccessibleRef>& ancestors,
                                       const std::function<bool()>& mayAsk)
{
    Layers& layers = m_layers[keyOf(frame)];
    std::vector<AccessibleRef> others;
    // Ancestors are not rivals: a container with the same frame holds the element rather than
    // covering it.
    for (const Layer& layer : layers.met) {
        if (!contains(ancestors, layer.element))
            others.push_back(layer.element);
    }
    if (others.empty())
        return false;
    // Each frame is asked at most once. The cached top, even when it is none, answers every later
    // element with that frame.
    if (!layers.asked && m_questions < maximumQuestions && mayAsk()) {
        layers.asked = true;
        ++m_questions;
        layers.top = topLayer(session, element, others, ancestors, mayAsk);
        // The current element's own id is never inserted; only the recorded rivals are marked as
        // underneath.
        if (layers.top == element) {
            for (const Layer& layer : layers.met) {
                if (!contains(ancestors, layer.element))
                    m_underneath.insert(layer.id);
            }
        }
        qCDebug(lcAccessibility) << "elements laid one over another:" << others.size() + 1 << "on top:"
                                 << (layers.top ? layers.top->path : u"cannot tell"_s);
    }
    // Underneath only when a known top exists, differs from the element and is not one of its
    // ancestors.
    return layers.top && *layers.top != element && !contains(ancestors, *layers.top);
}

std::optional<AccessibleRef> AccessibilityLayers::topLayer(AccessibilitySession& session, const AccessibleRef& element,
                                                           const std::vector<AccessibleRef>& others,
                                                           const std::vector<AccessibleRef>& ancestors,
                                                           const std::function<bool()>& mayAsk)
{
    // The query is made from ancestors.front(); with no ancestors there is nothing to ask from.
    if (ancestors.empty())
        return std::nullopt;
    std::optional<AccessibleRef> at = session.elementAtMiddle(ancestors.front(), element);
    // Climbs through parents from the element hit at the middle until it reaches the element or a
    // rival. It gives up on meeting an ancestor, running out of parents, reaching maximumClimb
    // steps, or mayAsk refusing.
    for (int step = 0; at && step < maximumClimb && mayAsk(); ++step) {
        if (*at == element || contains(others, *at))
            return at;
        // Above the layers: what is on top there is none of them (a bar laid over the pages).
        if (contains(ancestors, *at))
            return std::nullopt;
        at = session.parent(*at);
    }
    return std::nullopt;
}

}  // namespace corvalume
