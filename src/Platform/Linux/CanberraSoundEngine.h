#pragma once

#include "Platform/CaptureSoundPlayback.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

struct ca_context;

namespace corvalume {

struct PcmAudio;

// Plays sounds through libcanberra. Every engine plays through the process's one libcanberra context and
// makes every libcanberra call on its own worker thread, so the main thread never waits for a sound server
// or device. The context is made at the first play and never destroyed: destroying it unloads its output
// module while that module's play threads may still be running, however the plays ended. An engine, which
// its players keep alive, cancels its plays when it goes, and no report reaches it afterwards. Without a
// sound device a play fails within milliseconds and the sound is simply not heard; ALSA's own error
// messages are silenced.
//
// Each play gets its own in-memory WAV (the decoded sound scaled to the player's volume), held until
// libcanberra reports the play finished, so the volume is exact on every libcanberra backend and no file
// is read at play time.
class CanberraSoundEngine final : public std::enable_shared_from_this<CanberraSoundEngine> {
public:
    // Runs on the main thread when a play ends: true when it played to its end, false when it could not
    // start, or was stopped or replaced.
    using FinishedHandler = std::function<void(bool played)>;

    // Create on the main thread; finished handlers run there.
    static std::shared_ptr<CanberraSoundEngine> create();
    ~CanberraSoundEngine();
    CanberraSoundEngine(const CanberraSoundEngine&) = delete;
    CanberraSoundEngine& operator=(const CanberraSoundEngine&) = delete;

    // A loader for the sound services: reads and decodes a WAV or Ogg Vorbis file at once and gives a
    // player for it, or none when the file cannot be read or decoded.
    CaptureSoundLoader loader();

    // Used by the players: an identifier for one play, starting and cancelling plays. Never block.
    quint32 nextPlayId();
    void play(quint32 playId, std::shared_ptr<const PcmAudio> audio, float gain, double startSeconds,
              std::weak_ptr<FinishedHandler> onFinished);
    void cancel(quint32 playId);

private:
    struct Play;

    CanberraSoundEngine();
    static ca_context* context();          // made on first use, tried again after a failure
    static ca_context* existingContext();  // none until a play made it
    void start(quint32 playId, const PcmAudio& audio, float gain, double startSeconds,
               std::weak_ptr<FinishedHandler> onFinished);
    void finished(quint32 playId, int result);  // any thread; the first report of a play wins
    void deliver(std::weak_ptr<FinishedHandler> onFinished, bool played);
    static void finishedCallback(ca_context* context, uint32_t playId, int result, void* engine);

    QObject m_mainThread;  // finished handlers are posted to it
    std::mutex m_mutex;
    std::unordered_map<quint32, std::unique_ptr<Play>> m_plays;  // started and not yet finished
    QThreadPool m_worker;
};

}  // namespace corvalume
