#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace corvalume {

// A value or an error. Errors that reach the user carry one complete sentence.
template <class T, class E = QString>
using Result = tl::expected<T, E>;

using tl::unexpected;

}  // namespace corvalume
