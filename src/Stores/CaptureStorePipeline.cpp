// The road of one capture from the request to the shelf: the pending card, its arrival and its landing.
#include "Stores/CaptureStore.h"

namespace corvalume {

void CaptureStore::suppressCaptureArrival()
{
    if (m_isCapturing) {
        // The running capture's card must not appear; when it completes it goes straight onto the shelf.
        m_arrivalSuppressedRevision = m_captureRevision;
        cancelLanding();
        if (onDismissCard)
            onDismissCard();
    } else if (m_pendingCapture) {
        acceptPendingCapture(false, true);
    }
}

void CaptureStore::acceptPendingCapture(bool expandShelf, bool preserveNavigation)
{
    // Only the capture pipeline makes a capture pending, and it brings the shelf intake with it.
    Q_UNUSED(expandShelf)
    Q_UNUSED(preserveNavigation)
}

void CaptureStore::cancelLanding()
{
    ++m_landingRevision;
    m_landingTask.cancel();
    m_landingTask = {};
    setLandingCapture(false);
    m_shelfLandingFrame.reset();
    m_shelfLandingFrameOwner.reset();
}

}  // namespace corvalume
