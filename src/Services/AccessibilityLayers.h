#pragma once

#include "Platform/AccessibleRef.h"

#include <QRectF>
#include <QSet>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace corvalume {

class AccessibilitySession;

// The elements of one walk that may be laid one over another: the pages of a stack of tabs, which some
// toolkits keep in the tree with their states and frames as when last shown (GTK 4 does). Of elements at
// one frame, neither holding the other, only the one the application finds at their middle is shown, as
// the pointer there would find it.
class AccessibilityLayers {
public:
    // Whether an element of this frame may be such a page, not an icon laid on a button.
    static bool mayBeLayer(const QRectF& frame);

    // Whether `element`, at `frame` and held by `ancestors` (the window first), lies under another element
    // met before at that frame. The first time two meet, it asks the application which is on top when
    // `mayAsk` allows: each question costs a few requests. Where the application cannot tell, every layer
    // stays.
    bool isUnderneath(AccessibilitySession& session, const AccessibleRef& element, const QRectF& frame,
                      const std::vector<AccessibleRef>& ancestors, const std::function<bool()>& mayAsk);
    // An element read at `frame`, numbered `id`.
    void add(const QRectF& frame, const AccessibleRef& element, qint64 id);
    // The numbers of the elements found under another after they were read.
    const QSet<qint64>& underneath() const { return m_underneath; }

private:
    struct Layer {
        AccessibleRef element;
        qint64 id = 0;
    };
    struct Layers {
        std::vector<Layer> met;
        bool asked = false;
        std::optional<AccessibleRef> top;  // the one on top, when the application could tell
    };
    using Key = std::array<int, 4>;  // a frame in whole points

    static Key keyOf(const QRectF& frame);
    // Of `element` and `others`, the one holding what the application finds at the element's middle.
    static std::optional<AccessibleRef> topLayer(AccessibilitySession& session, const AccessibleRef& element,
                                                 const std::vector<AccessibleRef>& others,
                                                 const std::vector<AccessibleRef>& ancestors,
                                                 const std::function<bool()>& mayAsk);

    std::map<Key, Layers> m_layers;
    QSet<qint64> m_underneath;
    int m_questions = 0;
};

}  // namespace corvalume
