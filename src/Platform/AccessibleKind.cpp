/*
 * Tells whether an element is a password field, by role or subrole, or shows protected content.
 */
#include "Platform/AccessibleKind.h"

namespace corvalume {

bool isProtectedField(const AccessibleKind& kind)
{
    return kind.subrole == secureTextFieldRole || kind.role == secureTextFieldRole || kind.containsProtectedContent;
}

}  // namespace corvalume
