#pragma once

namespace corvalume {

// Qt's image readers refuse any picture whose decoded pixels would need more than one process-wide
// allocation limit (128 MB by default), below what an image at the import's and the clipboard's pixel
// limit needs. The limit is global and not safe to change while readers run on other threads, so the
// program sets it here, once, at start-up before any worker runs; nothing else touches it.
inline constexpr int imageDecodingLimitMiB = 640;

// Sets Qt's image allocation limit to imageDecodingLimitMiB. Call from main(), before any thread starts.
void installImageDecodingLimit();

}  // namespace corvalume
