// The text recognition module: Tesseract and Leptonica, with everything they pull in, live in this
// shared module, which the application loads on the first recognition (see ModuleTextRecognizer), so a
// start never waits for them.
#include "Platform/Linux/Recognition/RecognitionModule.h"
#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"

extern "C" Q_DECL_EXPORT corvalume::TextRecognizer* corvalume_create_text_recognizer()
{
    return new corvalume::TesseractTextRecognizer();
}
