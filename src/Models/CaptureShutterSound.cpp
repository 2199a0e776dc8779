/*
 * Gives each shutter-sound choice its fixed texts and resource base names through a constant table
 * of rows indexed by the enum value, and builds every accessor on that table. fromRawValue scans
 * allCases() in picker order and compares raw values exactly. Each text accessor copies the row's
 * view into a new QString. The URL accessors pass the row's base names to a ResourceLocator:
 * either the one passed in or, by default, the application's own, fetched anew at each call.
 */
#include "Models/CaptureShutterSound.h"

#include "Support/ResourceLocator.h"

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Views of string literals, which live for the whole program, so the table can be constexpr and no
// view can dangle.
struct SoundRow {
    QStringView rawValue;
    QStringView title;
    QStringView shortTitle;
    QStringView familyTitle;
    QStringView resourceName;
    QStringView cameraIconResourceName;
};

// Indexed by CaptureShutterSound::Case.
constexpr std::array<SoundRow, 3> soundRows{{
    {u"fujifilm-xt3", u"Fujifilm X-T3", u"X-T3", u"FUJIFILM", u"CaptureShutter", u"CameraXT3"},
    {u"fujifilm-x100s", u"Fujifilm X100S", u"X100S", u"FUJIFILM", u"CaptureShutterX100S", u"CameraX100S"},
    {u"fujifilm-finepix-f11", u"Fujifilm FinePix F11", u"F11", u"FINEPIX", u"CaptureShutterFinePixF11",
     u"CameraFinePixF11"},
}};

// The table's order must follow Case (xt3 0, x100s 1, finepixF11 2), so each case has a row at its
// own index.
const SoundRow& rowOf(CaptureShutterSound sound)
{
    return soundRows[sound.value()];
}

}  // namespace

std::optional<CaptureShutterSound> CaptureShutterSound::fromRawValue(QStringView rawValue)
{
    for (CaptureShutterSound sound : allCases()) {
        if (rowOf(sound).rawValue == rawValue)
            return sound;
    }
    // An empty, differently cased or unknown raw value reaches here; choosing a fallback is up to
    // the caller.
    return std::nullopt;
}

QString CaptureShutterSound::rawValue() const
{
    return rowOf(*this).rawValue.toString();
}

QString CaptureShutterSound::title() const
{
    return rowOf(*this).title.toString();
}

QString CaptureShutterSound::shortTitle() const
{
    return rowOf(*this).shortTitle.toString();
}

QString CaptureShutterSound::familyTitle() const
{
    return rowOf(*this).familyTitle.toString();
}

QString CaptureShutterSound::resourceName() const
{
    return rowOf(*this).resourceName.toString();
}

QString CaptureShutterSound::cameraIconResourceName() const
{
    return rowOf(*this).cameraIconResourceName.toString();
}

// Delegates to the locator form, so both forms resolve the same way.
std::optional<QUrl> CaptureShutterSound::resourceURL() const
{
    return resourceURL(ResourceLocator::forApplication());
}

std::optional<QUrl> CaptureShutterSound::resourceURL(const ResourceLocator& locator) const
{
    // The recording is found by base name alone; nothing when the locator finds no such recording.
    return locator.recording(resourceName());
}

std::optional<QUrl> CaptureShutterSound::cameraIconURL() const
{
    return cameraIconURL(ResourceLocator::forApplication());
}

std::optional<QUrl> CaptureShutterSound::cameraIconURL(const ResourceLocator& locator) const
{
    // The picture is looked up like the recording, by its base name.
    return locator.picture(cameraIconResourceName());
}

}  // namespace corvalume
