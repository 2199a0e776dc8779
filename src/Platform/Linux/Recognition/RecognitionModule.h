#pragma once

#include "Platform/TextRecognizer.h"

// What the text recognition module exports: one factory, looked up by this name. The caller owns the
// engine and never unloads the module while an engine lives.
namespace corvalume {

inline constexpr char recognitionModuleFactory[] = "corvalume_create_text_recognizer";
using RecognitionModuleFactory = TextRecognizer* (*)();

}  // namespace corvalume
