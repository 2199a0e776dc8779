#pragma once

#include "Support/Result.h"

namespace corvalume {

// Why a read of one accessible element gave no answer.
enum class AccessibleFailure {
    unsupported,  // the element does not have that attribute
    noValue,      // the attribute exists but has no value
    failed,       // no answer in time, the element or application is gone, or the answer was unusable
};

// The answer to one read of an accessible element.
template <class T>
using AccessibleAnswer = Result<T, AccessibleFailure>;

}  // namespace corvalume
