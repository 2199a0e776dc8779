#pragma once

#include <QString>

namespace corvalume {

// File permissions that hold for the calling thread even when the tests run as root, who may read and write
// any file. For the life of the object this thread's file accesses are checked as an unprivileged user's:
// `folder` and everything in it are handed to that user, as a user's own files are theirs. Without root
// nothing changes, the permissions hold already. When root cannot give up the right, active() is false and
// skipReason() says why.
class UnprivilegedFileAccess {
public:
    explicit UnprivilegedFileAccess(const QString& folder);
    ~UnprivilegedFileAccess();
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

    bool active() const { return m_active; }
    const QString& skipReason() const { return m_skipReason; }

private:
    bool m_active = false;
    bool m_dropped = false;
    QString m_skipReason;
};

}  // namespace corvalume
