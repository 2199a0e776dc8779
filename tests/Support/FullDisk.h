#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvalume {

// A tiny tmpfs mounted on a temporary folder for the life of the object, in a mount namespace of this
// thread's own so that nothing outside the test sees it (or keeps it, should the test crash). fill()
// takes every free byte, so that the next write there fails as on a full disk. Mounting needs the right
// to mount; without it, mounted() is false and skipReason() says why.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }

    // Writes one file of filler until the disk refuses another byte. False when it never filled.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

}  // namespace corvalume
