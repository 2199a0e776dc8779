#pragma once

#include <QMetaType>
#include <QVariant>

namespace corvalume {

// The focused editable element of the destination application when a paste sequence begins: its process
// and an identity of the element and its window that only the environment interprets. Two targets are
// equal when their processes are equal and their identities are of the same type and equal.
struct AssistedPasteTarget {
    qint32 processIdentifier = 0;
    QVariant focusIdentity;

    friend bool operator==(const AssistedPasteTarget& a, const AssistedPasteTarget& b)
    {
        return a.processIdentifier == b.processIdentifier
            && a.focusIdentity.metaType() == b.focusIdentity.metaType() && a.focusIdentity == b.focusIdentity;
    }
};

}  // namespace corvalume
