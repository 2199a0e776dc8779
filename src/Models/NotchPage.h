#pragma once

namespace corvalume {

// Which page the expanded notch panel shows.
enum class NotchPage { shelf, settings, detail };

}  // namespace corvalume
