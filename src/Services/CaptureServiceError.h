#pragma once

#include <QString>

namespace corvalume {

// Why a capture produced nothing. description() is the sentence (or sentences) the user sees.
struct CaptureServiceError {
    enum class Kind { targetClosed, nothingCaptured };

    Kind kind = Kind::nothingCaptured;
    QString text;  // nothingCaptured: every warning of the capture, separated by blank lines

    static CaptureServiceError targetClosed() { return {Kind::targetClosed, {}}; }
    static CaptureServiceError nothingCaptured(QString text) { return {Kind::nothingCaptured, std::move(text)}; }

    QString description() const
    {
        if (kind == Kind::targetClosed)
            return QStringLiteral("The selected app has closed. Switch to another app and capture again.");
        return text;
    }
};

}  // namespace corvalume
