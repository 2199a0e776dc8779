/*
 * Wraps every session opening in bookkeeping: each one is counted, and an opening on the
 * application's own thread is counted again and logged. The opening itself is then left to a
 * subclass's openSession. The default change watch drops its callback, so it reports nothing.
 */
#include "Platform/AccessibilityClient.h"

#include "Support/Logging.h"

#include <QCoreApplication>
#include <QThread>

namespace corvalume {

std::unique_ptr<AccessibilitySession> AccessibilityClient::open(Duration perCallTimeout)
{
    ++m_openings;
    const QCoreApplication* application = QCoreApplication::instance();
    // Without a QCoreApplication there is no main thread to compare with, so no opening counts as
    // a main-thread one.
    if (application && QThread::currentThread() == application->thread()) {
        ++m_mainThreadOpenings;
        qCWarning(lcAccessibility) << "an accessibility session was opened on the main thread, which may wait "
                                      "on the accessibility bus";
    }
    // Still opens on the main thread: the fault is only recorded, never refused.
    return openSession(perCallTimeout);
}

std::unique_ptr<AccessibilityClient::ChangeWatch> AccessibilityClient::openChangeWatch()
{
    class Silent final : public ChangeWatch {
    public:
        // The callback is dropped, so nothing is ever reported; a watch that reports must come
        // from an override of openChangeWatch.
        void start(std::function<void(const AccessibleChange&)>) override {}
    };
    return std::make_unique<Silent>();
}

}  // namespace corvalume
