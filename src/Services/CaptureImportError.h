#pragma once

#include <QString>

namespace corvalume {

// Why a drop could not become a capture. Each case has one complete sentence for the user.
enum class CaptureImportError {
    unsupportedDrop,
    inputTooLarge,
    invalidText,
    unavailableLocalFile,
    invalidImage,
    imageTooLarge,
};

// The sentence the user reads for `error`.
QString description(CaptureImportError error);

}  // namespace corvalume
