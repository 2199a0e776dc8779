#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace corvalume {

class ResourceLocator;

// The user's choice of shutter sound. Each choice is named after a camera model and also picks the camera
// picture that the mascot holds and the shutter picker shows. Known by its raw value, which is what the
// settings store.
class CaptureShutterSound {
public:
    enum Case : quint8 { xt3, x100s, finepixF11 };

    constexpr CaptureShutterSound(Case value) : m_value(value) {}  // NOLINT: implicit by design

    // The three choices in the order the picker shows them.
    static constexpr std::array<CaptureShutterSound, 3> allCases() { return {xt3, x100s, finepixF11}; }
    static constexpr CaptureShutterSound defaultSound() { return xt3; }
    // Exactly one of the three raw values, case-sensitive; anything else gives no choice.
    static std::optional<CaptureShutterSound> fromRawValue(QStringView rawValue);

    constexpr Case value() const { return m_value; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString shortTitle() const;
    QString familyTitle() const;
    // Base name of the shutter recording (a WAV file).
    QString resourceName() const;
    // Base name of the camera picture (a PNG file).
    QString cameraIconResourceName() const;

    // The recording and the picture, looked up afresh at every call (see ResourceLocator for the order).
    std::optional<QUrl> resourceURL() const;
    std::optional<QUrl> resourceURL(const ResourceLocator& locator) const;
    std::optional<QUrl> cameraIconURL() const;
    std::optional<QUrl> cameraIconURL(const ResourceLocator& locator) const;

    friend constexpr bool operator==(CaptureShutterSound, CaptureShutterSound) = default;

private:
    Case m_value;
};

inline size_t qHash(CaptureShutterSound sound, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(sound.value()), seed);
}

}  // namespace corvalume

template <>
struct std::hash<corvalume::CaptureShutterSound> {
    size_t operator()(corvalume::CaptureShutterSound sound) const noexcept
    {
        return std::hash<int>()(sound.value());
    }
};
