#include "Platform/Linux/CanberraSoundEngine.h"

#include "Platform/Linux/CanberraSoundPlayer.h"
#include "Platform/Linux/PcmAudio.h"
#include "Support/Logging.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <unordered_set>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace corvalume {

namespace {

// ALSA prints its complaints (no card, no default device) straight to stderr; a missing sound device is
// an ordinary state for this application, not an error worth printing.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct ProplistDeleter {
    void operator()(ca_proplist* p) const { ca_proplist_destroy(p); }
};
using Proplist = std::unique_ptr<ca_proplist, ProplistDeleter>;

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The engines that may still receive libcanberra's reports. A report runs under this lock, so an engine
// that has left the set is never called again. Never destroyed: play threads may report until the end.
struct LiveEngines {
    std::mutex mutex;
    std::unordered_set<const void*> engines;
};

LiveEngines& liveEngines()
{
    static auto* live = new LiveEngines;
    return *live;
}

// The process's libcanberra context, and whether one exists yet.
std::mutex contextMutex;
ca_context* sharedContext = nullptr;

// Play identifiers are the context's, so they are unique across engines.
std::atomic<quint32> nextId{1};

}  // namespace

// One play in progress: the in-memory file libcanberra reads, and whom to tell when it ends.
struct CanberraSoundEngine::Play {
    ~Play()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    std::weak_ptr<FinishedHandler> onFinished;
};

std::shared_ptr<CanberraSoundEngine> CanberraSoundEngine::create()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] { snd_lib_error_set_handler(&ignoreAlsaError); });
    return std::shared_ptr<CanberraSoundEngine>(new CanberraSoundEngine());
}

CanberraSoundEngine::CanberraSoundEngine()
{
    m_worker.setMaxThreadCount(1);  // one thread: plays and cancels run in the order they were asked for
    const std::lock_guard lock(liveEngines().mutex);
    liveEngines().engines.insert(this);
}

CanberraSoundEngine::~CanberraSoundEngine()
{
    m_worker.clear();
    m_worker.waitForDone();
    // Stops whatever still sounds. libcanberra reports a cancelled play before the cancel returns; a play
    // ending on its own at the same moment reports under the live-engine lock, which the removal waits for.
    std::vector<quint32> outstanding;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& [playId, play] : m_plays)
            outstanding.push_back(playId);
    }
    if (ca_context* context = existingContext()) {
        for (const quint32 playId : outstanding)
            ca_context_cancel(context, playId);
    }
    {
        const std::lock_guard lock(liveEngines().mutex);
        liveEngines().engines.erase(this);
    }
    const std::lock_guard lock(m_mutex);
    m_plays.clear();
}

quint32 CanberraSoundEngine::nextPlayId()
{
    return nextId.fetch_add(1);
}

CaptureSoundLoader CanberraSoundEngine::loader()
{
    return [engine = shared_from_this()](const QUrl& fileURL) -> std::shared_ptr<CaptureSoundPlayback> {
        return CanberraSoundPlayer::load(engine, fileURL);
    };
}

void CanberraSoundEngine::play(quint32 playId, std::shared_ptr<const PcmAudio> audio, float gain,
                               double startSeconds, std::weak_ptr<FinishedHandler> onFinished)
{
    m_worker.start([this, playId, audio = std::move(audio), gain, startSeconds,
                    onFinished = std::move(onFinished)]() mutable {
        start(playId, *audio, gain, startSeconds, std::move(onFinished));
    });
}

void CanberraSoundEngine::cancel(quint32 playId)
{
    m_worker.start([playId] {
        if (ca_context* context = existingContext())
            ca_context_cancel(context, playId);
    });
}

ca_context* CanberraSoundEngine::existingContext()
{
    const std::lock_guard lock(contextMutex);
    return sharedContext;
}

ca_context* CanberraSoundEngine::context()
{
    const std::lock_guard lock(contextMutex);
    if (sharedContext)
        return sharedContext;
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Corvalume", CA_PROP_APPLICATION_ID, "corvalume",
                            nullptr);
    if (const int opened = ca_context_open(context); opened != CA_SUCCESS) {
        qCDebug(lcSound) << "no sound output:" << ca_strerror(opened);
        ca_context_destroy(context);  // never opened: no output module, no play thread
        return nullptr;
    }
    sharedContext = context;
    return sharedContext;
}

void CanberraSoundEngine::start(quint32 playId, const PcmAudio& audio, float gain, double startSeconds,
                                std::weak_ptr<FinishedHandler> onFinished)
{
    ca_context* context = this->context();
    auto play = std::make_unique<Play>();
    play->onFinished = std::move(onFinished);
    play->fd = ::memfd_create("corvalume-sound", MFD_CLOEXEC);
    ca_proplist* rawProps = nullptr;
    if (!context || play->fd < 0 || !writeAll(play->fd, audio.toWav(gain, startSeconds))
        || ca_proplist_create(&rawProps) != CA_SUCCESS) {
        deliver(std::move(play->onFinished), false);
        return;
    }
    const Proplist props(rawProps);
    // libcanberra opens the file by name; this name reaches the in-memory file through our descriptor.
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(play->fd);
    ca_proplist_sets(props.get(), CA_PROP_MEDIA_FILENAME, path.constData());
    ca_proplist_sets(props.get(), CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(props.get(), CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    {
        const std::lock_guard lock(m_mutex);
        m_plays[playId] = std::move(play);
    }
    const int result = ca_context_play_full(context, playId, props.get(), &finishedCallback, this);
    if (result != CA_SUCCESS)
        finished(playId, result);  // a play that did not start is not reported by libcanberra
}

void CanberraSoundEngine::finishedCallback(ca_context*, uint32_t playId, int result, void* engine)
{
    const std::lock_guard lock(liveEngines().mutex);
    if (liveEngines().engines.contains(engine))
        static_cast<CanberraSoundEngine*>(engine)->finished(playId, result);
}

void CanberraSoundEngine::finished(quint32 playId, int result)
{
    std::unique_ptr<Play> play;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(playId);
        if (it == m_plays.end())
            return;
        play = std::move(it->second);
        m_plays.erase(it);
    }
    if (result != CA_SUCCESS && result != CA_ERROR_CANCELED)
        qCDebug(lcSound) << "play" << playId << "ended:" << ca_strerror(result);
    deliver(std::move(play->onFinished), result == CA_SUCCESS);
}

void CanberraSoundEngine::deliver(std::weak_ptr<FinishedHandler> onFinished, bool played)
{
    if (onFinished.expired())
        return;
    QMetaObject::invokeMethod(
        &m_mainThread,
        [onFinished = std::move(onFinished), played] {
            if (const auto handler = onFinished.lock(); handler && *handler)
                (*handler)(played);
        },
        Qt::QueuedConnection);
}

}  // namespace corvalume
