// One opening of ahi.device unit 0: a sound output of its own (the sound
// server mixes several openings), the requests in flight on it, and a
// watcher thread that replies each request once its last frame has been
// heard, so a task waiting for a request is paced by the audio clock.
//
// Every accepted write goes onto one timeline in the order it was sent, and
// its frames go to the sink at once, so the sink's buffer stays ahead of the
// listener. A request linked to one still in flight therefore follows it
// without a gap; an unlinked one also waits for whatever is in flight (it is
// never mixed over it or cut off). Producers: the requesting tasks (Begin,
// Abort). Consumer: the watcher thread, which replies played requests;
// behind a sink that plays a write as it takes it (a WAV file written as
// fast as possible) Begin replies it itself, which spares two thread
// switches a request. A sink with an event loop of its own (PulseAudio)
// lends it to the watcher, which runs it while it waits: the sink's news
// then reaches the watcher without a hand-off between threads.
//
// A lost output (a sound server that died) is stood in for by the system
// clock, and a new write tries, at most once per kReconnectInterval, to open
// a fresh output; once one opens, what is not yet heard goes to it. An output
// that failed for good (a file that cannot be written) is not tried again:
// the requests in flight end with an error, and so does every later write.
//
// Two locks: the sink's turn (sinkMutex_), held by whoever calls into the
// sink, and the unit's state (mutex_), taken after it. A flush waits for
// the sound server, so Abort and the destructor hold only the sink's turn
// across it: the unit's state stays open to queries meanwhile. Requests are
// replied with neither lock held, so a task woken by its reply finds the
// unit free when it sends the next one.
#pragma once

#include "system/devices/Ahi.h"
#include "system/devices/Clock.h"
#include "system/devices/audio/AudioSink.h"
#include "system/devices/audio/AudioSinkFactory.h"
#include "system/devices/audio/Doorbell.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio {

class AhiUnit {
public:
    using Reporter = std::function<void(const std::string&)>;
    using SinkOpener = std::function<AudioSinkFactory::Opened(const AudioFormat&)>;
    // What a unit tells its device besides reports, with the unit's locks
    // held: its output's final failure, frames as they are written to it,
    // and frames as they are heard.
    struct Observer {
        std::function<void(const std::string& reason)> outputFailed;
        std::function<void(std::uint64_t frames)> framesHeard;
        std::function<void(std::uint64_t frames)> framesQueued;
    };

    // How long after a loss, or after a failed attempt, the unit waits
    // before it tries to open an output again.
    static constexpr std::chrono::milliseconds kReconnectInterval{500};

    // The sink is open already; the opener makes another one after a loss.
    AhiUnit(std::unique_ptr<AudioSink> sink, const AudioFormat& format, SinkOpener opener, Reporter report,
            Observer observer);
    // Aborts whatever is still in flight, then closes the sink.
    ~AhiUnit();
    AhiUnit(const AhiUnit&) = delete;
    AhiUnit& operator=(const AhiUnit&) = delete;

    Unit* Record() { return &record_; }
    void Begin(AHIRequest* request);
    void Abort(AHIRequest* request);
    // What the unit plays through, for a person.
    std::string OutputName();

private:
    // A request on the timeline: its frames end at `end`.
    struct InFlight {
        AHIRequest* request;
        std::int64_t end;
        std::int64_t frames;
        std::int64_t Start() const { return end - frames; }
    };

    using Replies = std::vector<AHIRequest*>;

    BYTE Check(const AHIRequest& request) const;
    void Queue(AHIRequest* request);
    void Watch();
    std::chrono::nanoseconds CompletePlayed();
    // Asks the sink to ring when a request in flight has played out; false
    // when it cannot.
    bool TellSinkTheEnds();
    // Fills in the request's outcome and marks it for a reply; the reply is
    // sent by SendReplies once the locks are released.
    void Complete(const InFlight& entry, BYTE error, std::int64_t heardFrames);
    // Replies what Complete marked; called without the locks.
    static void SendReplies(Replies& replies);
    // Flushes the sink with the sink's turn held and the unit's state lock
    // released, and returns the cut.
    std::int64_t FlushUnlocked(std::unique_lock<std::mutex>& state);
    // Ends the requests that the predicate picks as aborted at the cut; the
    // others stay in flight.
    template <class Picked> void AbortPicked(std::int64_t cut, Picked picked);
    // Writes what is not heard of the requests again, from the cut on, the
    // first of them at the given timeline position.
    void Requeue(std::int64_t cut, std::int64_t writeEnd);
    // Writes the request's frames from timeline position `from` on, placing
    // them at `at`.
    void WriteFrom(InFlight& entry, std::int64_t from, std::int64_t at);
    void ContinueIfLost();
    // Ends the requests in flight after a final failure of the output; what
    // the output took of them counts as heard.
    void EndOnFailure();
    // Opens a fresh output when the sink is lost and an attempt is due, and
    // moves what is not yet heard onto it. Called without the lock held:
    // reaching a sound server may take a while.
    void ReconnectIfDue();
    void SwapIn(std::unique_ptr<AudioSink> sink);
    // Closes the sink and puts another in its place; what was heard of the
    // old one's timeline ends where given.
    void ReplaceSink(std::unique_ptr<AudioSink> sink, std::int64_t heard);
    // Ends the watcher's wait, in the sink or on the doorbell; with the
    // unit's state lock held.
    void WakeWatcher();

    Unit record_{};
    AudioFormat format_;
    SinkOpener opener_;
    Reporter report_;
    Observer observer_;
    Doorbell doorbell_;

    std::mutex sinkMutex_;  // the sink's turn: held while the sink is called
    std::mutex mutex_;      // everything below
    std::unique_ptr<AudioSink> sink_;
    std::string outputName_;  // sink_->Name(), kept so a query needs no turn on the sink
    bool sinkWaits_ = false;  // the watcher waits in sink_, running its loop
    // Sinks replaced while the watcher may still wait in one; it frees them.
    std::vector<std::unique_ptr<AudioSink>> retired_;
    Replies replies_;                  // completed, to be replied once the locks are released
    std::vector<std::uint64_t> ends_;  // of the requests in flight, for the sink; kept for its room
    // In timeline order. A vector: only a few requests are ever in flight,
    // and it keeps its room, so a steady stream of requests allocates nothing.
    std::vector<InFlight> inFlight_;
    std::int64_t writeEnd_ = 0;  // where the next write goes on the timeline
    bool lost_ = false;          // the sink went away; a clock stands in
    bool failed_ = false;        // the sink failed for good; writes are refused
    // Reconnect timing keeps the devices' time, which is real time here.
    const devices::Clock& clock_ = devices::SystemClock::Instance();
    std::chrono::nanoseconds nextReconnect_{0};  // on clock_, while lost
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace audio
