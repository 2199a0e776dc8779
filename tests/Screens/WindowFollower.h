#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Follows a window of another process as the X server shows it, not as that process says: from a thread
// with a connection of its own, every map, unmap, change of geometry and of shape the server reports for
// the process's top-level windows of the given titles, each stamped with the time it was read (one thread
// reads them all, so their times keep the order in which the server made the changes); and, once armed,
// from a second thread and connection, pictures of an area of the screen every 30 ms from the moment such
// a window moves.
namespace corvalume::screens {

class WindowFollower {
public:
    // What the server reported of a followed window.
    struct Change {
        double time = 0;  // seconds of the steady clock (the application's own time line)
        quint32 window = 0;
        bool mapped = false;
        QRect geometry;  // on the root, in pixels
        QRect shown;     // the extents of its bounding shape on the root (the whole window when unshaped)
    };
    struct Picture {
        double time = 0;
        QImage image;  // the area given to grabWhenMoved()
    };

    // Follows the windows of process `pid` titled (WM_NAME) one of `titles`, those that exist now and those
    // to come.
    WindowFollower(qint64 pid, QStringList titles);
    ~WindowFollower();
    WindowFollower(const WindowFollower&) = delete;
    WindowFollower& operator=(const WindowFollower&) = delete;

    // Whether the thread got its connection and its view of the windows that exist.
    bool isFollowing() const { return m_ready.load(); }

    std::vector<Change> changes() const;
    // Whether a followed window is mapped now, as far as the server has reported.
    bool anyMapped() const;

    // A picture of `area` of the screen (root pixels) as it shows now; null when the server gives none.
    static QImage grab(const QRect& area);
    // Pictures of `area`, one every 30 ms, from the first change of a followed window's geometry after
    // this call until stopGrabbing().
    void grabWhenMoved(const QRect& area);
    void stopGrabbing();
    std::vector<Picture> pictures() const;

    static double now();

private:
    struct Grab {
        QRect area;
        bool armed = false;
        bool running = false;
    };

    void run();
    void takePictures();

    const qint64 m_pid;
    const QStringList m_titles;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ready{false};
    mutable std::mutex m_mutex;  // guards the changes, the pictures and the grab
    std::vector<Change> m_changes;
    std::vector<Picture> m_pictures;
    Grab m_grab;
    std::thread m_thread;
    std::thread m_pictureThread;
};

}  // namespace corvalume::screens
