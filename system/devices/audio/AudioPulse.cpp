#include "system/devices/audio/AudioPulse.h"

#include "system/devices/audio/AdaptiveMutex.h"
#include "system/devices/audio/PulseLibrary.h"
#include "system/devices/audio/PulseLoopApi.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <utility>

namespace audio {
namespace {

// How long the server may take to answer before it counts as gone.
constexpr pa_usec_t kConnectTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t kAnswerTimeout = 2 * PA_USEC_PER_SEC;
// A look at what was heard within this long of the server's last answer
// takes that answer; a later one asks again.
constexpr pa_usec_t kFreshAnswer = 5 * PA_USEC_PER_MSEC;
// A query timed for a request's end is sent this much after the end is
// likely heard, so its answer finds it heard; longer than kFreshAnswer, so
// a query timed after an answer of "not yet" goes out.
constexpr pa_usec_t kQueryMargin = 8 * PA_USEC_PER_MSEC;
// While the server plays nothing (before the first write plays, or after
// the stream ran dry), queries for an end are this far apart.
constexpr pa_usec_t kIdleQueryInterval = 50 * PA_USEC_PER_MSEC;
// How long the sink's own loop thread waits in one go when nothing rings.
constexpr std::chrono::seconds kOwnLoopNap{1};

}  // namespace

// Everything here is touched under the main loop's lock (`mutex`), except
// `lost`, and `reason` and `wakeup`, which have a mutex of their own.
//
// The main loop (PulseLoopApi) is run by one thread at a time: the sink's
// own thread until the device's watcher takes it over, then the watcher
// while it waits, and a caller that waits for the server (a flush, the
// opening) in between. The lock is let go only while the loop polls, so any
// thread may call into libpulse meanwhile, as with libpulse's threaded
// loop, but without its extra thread.
struct AudioPulse::Connection {
    explicit Connection(AudioPulse& sink) : owner(sink) {}

    AudioPulse& owner;                      // told of each answer to a timing query
    std::unique_ptr<PulseLoopApi> loop;     // from Open to Close
    AdaptiveMutex mutex;                    // the main loop's lock
    std::condition_variable_any turnEnded;  // a thread ended its turn at the loop, or a wait may be over
    bool looping = false;                   // a thread runs the loop
    int waiting = 0;                        // threads in WaitUntil; the watcher leaves the loop to them
    bool rung = false;                      // news for the thread in WaitFor
    bool closing = false;                   // the loop runs no more
    bool ownLoopStops = false;              // the sink's own loop thread is asked to end
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;        // asked for with a write, until the server answers
    bool drained = false;                 // the stream ran dry since the last write
    pa_operation* timingQuery = nullptr;  // asked for by a look, until the server answers
    pa_usec_t queriedAt = 0;              // when timingQuery was sent
    pa_usec_t answeredAt = 0;             // when the last answer to a look came
    pa_time_event* queryTimer = nullptr;  // sends a query once a request's end is likely heard
    pa_sample_spec spec{};
    bool streaming = false;  // the stream is up; losing it from here on is news
    bool timedOut = false;   // the current wait's deadline passed
    std::atomic<bool> lost{false};
    mutable std::mutex reasonMutex;  // guards reason
    std::mutex wakeupMutex;          // held while wakeup is set or called
    std::string reason;
    std::function<void()> wakeup;

    pa_mainloop_api* Api() const { return loop->Api(); }

    // Lets go of the lock once what the caller set off (a write, a query)
    // has gone out to the server.
    void Unlock() {
        loop->RunDeferred();
        mutex.unlock();
    }

    // One turn at the loop, with the lock held and no other thread at it:
    // waits up to the timeout (-1: no limit) for an event and handles it.
    // The lock is let go while it polls, so other threads may call into
    // libpulse meanwhile.
    void Turn(int timeoutUsec) {
        looping = true;
        loop->RunDeferred();
        const int timeoutMsec = loop->PreparePoll(timeoutUsec);
        mutex.unlock();
        const int polled = ::poll(loop->PollFds(), loop->PollCount(), timeoutMsec);
        mutex.lock();
        loop->Dispatch(polled);
        loop->RunDeferred();
        looping = false;
        turnEnded.notify_all();
    }

    // Ends the current poll early so the thread at the loop looks again.
    void Interrupt() { loop->Wake(); }

    // Tells the thread in WaitFor that something happened.
    void Ring() {
        rung = true;
        Interrupt();
        turnEnded.notify_all();
    }

    // With the lock held: runs the loop until rung, closed or the timeout
    // passes, leaving it to any thread in WaitUntil meanwhile.
    void WaitFor(std::chrono::nanoseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (rung || closing || ownLoopStops || left <= std::chrono::nanoseconds::zero()) break;
            if (looping || waiting > 0) {
                turnEnded.wait_until(mutex, deadline,
                                     [this] { return rung || closing || ownLoopStops || (!looping && waiting == 0); });
                continue;
            }
            Turn(int(std::chrono::ceil<std::chrono::microseconds>(left).count()));
        }
        rung = false;
    }

    // Waits under the main loop's lock until done() holds, the connection
    // is lost or the timeout passes, taking the loop from whoever runs it;
    // returns done().
    template <class Done> bool WaitUntil(Done done, pa_usec_t timeout) {
        timedOut = false;
        pa_time_event* deadline =
            Pulse().pa_context_rttime_new(context, Pulse().pa_rtclock_now() + timeout, OnDeadline, this);
        ++waiting;
        while (!done() && !lost && !timedOut) {
            if (looping) {
                Interrupt();
                turnEnded.wait(mutex, [this] { return !looping; });
            } else {
                Turn(-1);
            }
        }
        --waiting;
        turnEnded.notify_all();
        Api()->time_free(deadline);
        return done();
    }

    // Waits for an operation and releases it; false when it did not finish.
    bool Finish(pa_operation* operation) {
        if (!operation) return false;
        const bool finished = WaitUntil(
            [operation] { return Pulse().pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, kAnswerTimeout);
        if (!finished) Pulse().pa_operation_cancel(operation);
        Pulse().pa_operation_unref(operation);
        return finished;
    }

    void MarkLost(std::string why) {
        {
            std::lock_guard lock(reasonMutex);
            if (lost) return;
            reason = std::move(why);
        }
        lost = true;
        Ring();
        std::lock_guard lock(wakeupMutex);
        if (wakeup) wakeup();
    }

    std::string ContextError() const { return Pulse().pa_strerror(Pulse().pa_context_errno(context)); }

    static void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* connection = static_cast<Connection*>(self);
        connection->timedOut = true;
    }

    static void OnContextState(pa_context* context, void* self) {
        auto* connection = static_cast<Connection*>(self);
        const pa_context_state_t state = Pulse().pa_context_get_state(context);
        if (connection->streaming && (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)) {
            connection->MarkLost("the sound server at " + ServerDescription() +
                                 " went away: " + connection->ContextError());
        }
    }

    static void OnStreamState(pa_stream* stream, void* self) {
        auto* connection = static_cast<Connection*>(self);
        const pa_stream_state_t state = Pulse().pa_stream_get_state(stream);
        if (connection->streaming && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) &&
            Pulse().pa_context_get_state(connection->context) == PA_CONTEXT_READY) {
            connection->MarkLost("the sound server at " + ServerDescription() +
                                 " ended the playback stream: " + connection->ContextError());
        }
    }

    // PipeWire's server holds back a tail shorter than its graph's cycle
    // until more comes or the client drains; an underflow there comes only
    // after a cycle of silence. So a drain is always asked for while frames
    // are written: the last write, and the one before a pause, is heard to
    // its end without a gap. PulseAudio answers a drain once the stream has
    // run dry, which changes nothing there.
    void DrainUnlessDraining() {
        if (!drain) drain = Pulse().pa_stream_drain(stream, OnDrained, this);
    }

    static void OnDrained(pa_stream*, int, void* self) {
        auto* connection = static_cast<Connection*>(self);
        Release(connection->drain);
        connection->drained = true;
    }

    // A look asks the server for its timing without waiting: the answer
    // rings the sink's wakeup, and the look it wakes reads it. So a look
    // costs the main loop no wake-up of its own for a deadline, and the
    // looking thread no wait for the answer.
    void AskForTiming() {
        const pa_usec_t now = Pulse().pa_rtclock_now();
        if (timingQuery || now - answeredAt < kFreshAnswer) return;
        timingQuery = Pulse().pa_stream_update_timing_info(stream, OnTimingAnswered, this);
        queriedAt = now;
    }

    bool AnswerOverdue() const { return timingQuery && Pulse().pa_rtclock_now() - queriedAt > kAnswerTimeout; }

    // The answer is news when it shows a request's end heard, or when no
    // one asked to hear of ends: then every answer is.
    static void OnTimingAnswered(pa_stream*, int, void* self) {
        auto* connection = static_cast<Connection*>(self);
        Release(connection->timingQuery);
        connection->answeredAt = Pulse().pa_rtclock_now();
        if (!connection->owner.TakeAnswer()) return;
        connection->Ring();
        std::lock_guard lock(connection->wakeupMutex);
        if (connection->wakeup) connection->wakeup();
    }

    // Runs in the thread at the loop, which is awake for it anyway: timed
    // from there, a query costs no wake-up of another thread.
    static void OnQueryDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        static_cast<Connection*>(self)->AskForTiming();
    }

    // In the operation's own callback: libpulse ends it after the call.
    static void Release(pa_operation*& operation) {
        Pulse().pa_operation_unref(operation);
        operation = nullptr;
    }

    static void Cancel(pa_operation*& operation) {
        if (!operation) return;
        Pulse().pa_operation_cancel(operation);
        Release(operation);
    }

    // WaitUntil looks again after every turn at the loop.
    static void OnOperationDone(pa_stream*, int, void*) {}
};

AudioPulse::AudioPulse() : connection_(std::make_unique<Connection>(*this)) {}

AudioPulse::~AudioPulse() { Close(); }

std::string AudioPulse::ServerDescription() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return server;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string("unix:") + runtime + "/pulse/native";
    }
    return "the default socket";
}

bool AudioPulse::Open(const AudioFormat& format) {
    format_ = format;
    Connection& c = *connection_;
    if (!LoadedPulse()) {
        Fail("the PulseAudio client library (libpulse.so.0) could not be loaded");
        return false;
    }
    c.spec = {PA_SAMPLE_S16NE, format.frameRate, std::uint8_t(format.channels)};
    c.loop = std::make_unique<PulseLoopApi>();
    if (!c.loop->Ready()) {
        Fail("the PulseAudio main loop could not be made");
        c.loop.reset();
        return false;
    }
    c.closing = false;
    c.mutex.lock();
    const bool ready = Connect() && StartStream();
    c.streaming = ready;
    if (ready) c.queryTimer = Pulse().pa_context_rttime_new(c.context, PA_USEC_INVALID, Connection::OnQueryDue, &c);
    c.Unlock();
    if (!ready) {
        Close();
        return false;
    }
    // Until the device's watcher takes it over, the loop has a thread of
    // its own, so a sink used alone hears the server as it talks.
    ownLoop_ = std::thread([this] { RunOwnLoop(); });
    return true;
}

bool AudioPulse::Connect() {
    Connection& c = *connection_;
    c.context = Pulse().pa_context_new(c.Api(), "tunavox");
    if (!c.context) {
        Fail("the PulseAudio client could not be set up");
        return false;
    }
    Pulse().pa_context_set_state_callback(c.context, Connection::OnContextState, &c);
    if (Pulse().pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Fail("no sound server answered at " + ServerDescription() + " (" + c.ContextError() + ")");
        return false;
    }
    const auto settled = [&c] {
        const pa_context_state_t state = Pulse().pa_context_get_state(c.context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!c.WaitUntil(settled, kConnectTimeout) || Pulse().pa_context_get_state(c.context) != PA_CONTEXT_READY) {
        Fail("no sound server answered at " + ServerDescription() + " (" +
             (c.timedOut ? std::string("timed out") : c.ContextError()) + ")");
        return false;
    }
    return true;
}

bool AudioPulse::StartStream() {
    Connection& c = *connection_;
    pa_proplist* properties = Pulse().pa_proplist_new();
    Pulse().pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    c.stream = Pulse().pa_stream_new_with_proplist(c.context, "tunavox.library", &c.spec, nullptr, properties);
    Pulse().pa_proplist_free(properties);
    if (!c.stream) {
        Fail("the sound server at " + ServerDescription() + " refused a playback stream: " + c.ContextError());
        return false;
    }
    Pulse().pa_stream_set_state_callback(c.stream, Connection::OnStreamState, &c);
    // A prebuffer of one frame: playback starts with the first write and,
    // after the stream ran dry, again with the next one. A longer prebuffer
    // would hold back a short last request forever.
    // Writes come as the device gets them, not when the server asks, so its
    // requests are only news: one per 0.2 s, where the server's default
    // would be one per 20 ms, each a wakeup of this process. The server asks
    // its sink for the target less two requests, 0.1 s, as a latency.
    const std::uint32_t frameBytes = format_.BytesPerFrame();
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = format_.frameRate / 2 * frameBytes;
    attributes.prebuf = frameBytes;
    attributes.minreq = format_.frameRate / 5 * frameBytes;
    attributes.fragsize = std::uint32_t(-1);
    if (Pulse().pa_stream_connect_playback(c.stream, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        Fail("the sound server at " + ServerDescription() + " refused a playback stream: " + c.ContextError());
        return false;
    }
    const auto settled = [&c] {
        const pa_stream_state_t state = Pulse().pa_stream_get_state(c.stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    };
    if (!c.WaitUntil(settled, kConnectTimeout) || Pulse().pa_stream_get_state(c.stream) != PA_STREAM_READY) {
        Fail("the sound server at " + ServerDescription() +
             " did not start a playback stream: " + (c.timedOut ? std::string("timed out") : c.ContextError()));
        return false;
    }
    return true;
}

bool AudioPulse::Write(std::span<const std::byte> frames) {
    Connection& c = *connection_;
    if (c.lost) return false;
    if (frames.empty()) return true;
    c.mutex.lock();
    const std::int64_t skip = BytesReadPastTheEnd();
    if (c.lost) {
        // BytesReadPastTheEnd found the server gone.
    } else if (Pulse().pa_stream_write(c.stream, frames.data(), frames.size(), nullptr, skip, PA_SEEK_RELATIVE) < 0) {
        c.MarkLost("writing to the sound server at " + ServerDescription() + " failed: " + c.ContextError());
    } else {
        written_ += frames.size() / format_.BytesPerFrame();
        skipped_ += skip;
        c.DrainUnlessDraining();
    }
    c.Unlock();
    return !c.lost;
}

std::int64_t AudioPulse::BytesReadPastTheEnd() {
    Connection& c = *connection_;
    if (!std::exchange(c.drained, false)) return 0;
    if (!c.Finish(Pulse().pa_stream_update_timing_info(c.stream, Connection::OnOperationDone, &c))) {
        if (!c.lost) c.MarkLost("the sound server at " + ServerDescription() + " stopped answering");
        return 0;
    }
    c.answeredAt = Pulse().pa_rtclock_now();
    const pa_timing_info* timing = Pulse().pa_stream_get_timing_info(c.stream);
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt) return 0;
    return std::max<std::int64_t>(0, timing->read_index - timing->write_index);
}

std::uint64_t AudioPulse::PlayedFrames() {
    Connection& c = *connection_;
    // Under the main loop's lock even once lost: its thread reads answers.
    c.mutex.lock();
    if (!c.lost) {
        c.AskForTiming();
        if (c.AnswerOverdue()) c.MarkLost("the sound server at " + ServerDescription() + " stopped answering");
        ReadAnswer();
    }
    const std::uint64_t played = played_;
    c.Unlock();
    return played;
}

void AudioPulse::ReadAnswer() {
    Connection& c = *connection_;
    // The last answer: what was heard when the server gave it, never more
    // than is heard now.
    const pa_timing_info* timing = Pulse().pa_stream_get_timing_info(c.stream);
    if (!timing || timing->read_index_corrupt) return;
    // The sink still holds sink_usec of what it took from the stream. After
    // the stream ran dry, the sink has been fed silence since_underrun
    // bytes long, which pushed that much of our sound out to the listener.
    const std::int64_t latency = std::int64_t(Pulse().pa_usec_to_bytes(timing->sink_usec, &c.spec));
    const std::int64_t fed = timing->since_underrun;
    const std::int64_t unheard = timing->playing ? std::min(latency, fed) : std::max<std::int64_t>(0, latency - fed);
    const std::int64_t heard = std::max<std::int64_t>(0, timing->read_index - skipped_ - unheard);
    played_ = std::clamp(std::uint64_t(heard) / format_.BytesPerFrame(), played_, written_);
    serverPlaying_ = timing->playing != 0;
}

bool AudioPulse::TakeAnswer() {
    ReadAnswer();
    TimeQuery();
    return ends_.empty() || ends_.front() <= played_;
}

void AudioPulse::TimeQuery() {
    Connection& c = *connection_;
    if (!c.queryTimer) return;
    const auto next = std::find_if(ends_.begin(), ends_.end(), [this](std::uint64_t end) { return end > played_; });
    if (next == ends_.end()) {
        Pulse().pa_context_rttime_restart(c.context, c.queryTimer, PA_USEC_INVALID);
        queryFor_ = 0;
        return;
    }
    // From the last answer on, the server plays at the frame rate.
    const pa_usec_t now = Pulse().pa_rtclock_now();
    const pa_usec_t heardAt = c.answeredAt + (*next - played_) * PA_USEC_PER_SEC / format_.frameRate + kQueryMargin;
    const pa_usec_t due = serverPlaying_ ? std::max(heardAt, now + kFreshAnswer) : now + kIdleQueryInterval;
    Pulse().pa_context_rttime_restart(c.context, c.queryTimer, due);
    queryFor_ = *next;
}

bool AudioPulse::RingWhenPlayed(std::span<const std::uint64_t> ends) {
    Connection& c = *connection_;
    if (c.lost || !c.queryTimer) return false;
    c.mutex.lock();
    ends_.assign(ends.begin(), ends.end());
    // A query is already timed for the first end not yet heard when an
    // answer was read after the ends last changed; otherwise it is timed now.
    const auto next = std::find_if(ends_.begin(), ends_.end(), [this](std::uint64_t end) { return end > played_; });
    if ((next == ends_.end() ? 0 : *next) != queryFor_) TimeQuery();
    c.Unlock();
    return true;
}

std::uint64_t AudioPulse::Flush() {
    Connection& c = *connection_;
    c.mutex.lock();
    if (c.lost) {
        const std::uint64_t played = played_;
        c.Unlock();
        return played;
    }
    // After a flush the server writes on from where it was reading: that
    // read position, fetched afresh, is the cut.
    std::uint64_t cut = played_;
    if (c.Finish(Pulse().pa_stream_flush(c.stream, Connection::OnOperationDone, &c)) &&
        c.Finish(Pulse().pa_stream_update_timing_info(c.stream, Connection::OnOperationDone, &c))) {
        c.answeredAt = Pulse().pa_rtclock_now();
        const pa_timing_info* timing = Pulse().pa_stream_get_timing_info(c.stream);
        if (timing && !timing->write_index_corrupt) {
            // A stream that ran dry was read on past its last frame, in
            // silence (PipeWire counts it): the cut is then the last frame
            // written, and that silence holds no frame of the timeline.
            const std::int64_t end = std::int64_t(written_ * format_.BytesPerFrame());
            const std::int64_t at = std::max<std::int64_t>(0, timing->write_index - skipped_);
            skipped_ += std::max<std::int64_t>(0, at - end);
            cut = std::uint64_t(std::min(at, end)) / format_.BytesPerFrame();
        }
        // The flush left the stream empty, as if it had run dry: a drain
        // asked for before it may never be answered (PipeWire's is not), and
        // the next write asks for its own and skips what the server reads
        // past the end meanwhile.
        Connection::Cancel(c.drain);
        c.drained = true;
    } else if (!c.lost) {
        c.MarkLost("the sound server at " + ServerDescription() + " stopped answering");
    }
    written_ = cut;
    played_ = std::min(played_, cut);
    c.Unlock();
    return cut;
}

void AudioPulse::Close() {
    Connection& c = *connection_;
    if (!c.loop) return;
    StopOwnLoop();
    c.mutex.lock();
    // The thread at the loop, if any, leaves it now.
    c.closing = true;
    c.Ring();
    c.turnEnded.wait(c.mutex, [&c] { return !c.looping; });
    c.streaming = false;
    if (c.queryTimer) {
        c.Api()->time_free(c.queryTimer);
        c.queryTimer = nullptr;
    }
    if (c.stream) {
        Connection::Cancel(c.drain);
        Connection::Cancel(c.timingQuery);
        Pulse().pa_stream_set_state_callback(c.stream, nullptr, nullptr);
        Pulse().pa_stream_disconnect(c.stream);
        Pulse().pa_stream_unref(c.stream);
        c.stream = nullptr;
    }
    if (c.context) {
        Pulse().pa_context_set_state_callback(c.context, nullptr, nullptr);
        Pulse().pa_context_disconnect(c.context);
        Pulse().pa_context_unref(c.context);
        c.context = nullptr;
    }
    c.loop.reset();
    c.mutex.unlock();
}

bool AudioPulse::Lost() const { return connection_->lost; }

std::string AudioPulse::Reason() const {
    std::lock_guard lock(connection_->reasonMutex);
    return connection_->reason;
}

void AudioPulse::SetWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(connection_->wakeupMutex);
    connection_->wakeup = std::move(wakeup);
}

bool AudioPulse::HandOverLoop() {
    StopOwnLoop();
    return true;
}

void AudioPulse::WaitFor(std::chrono::nanoseconds timeout) {
    Connection& c = *connection_;
    std::lock_guard lock(c.mutex);
    if (c.loop) c.WaitFor(timeout);
}

void AudioPulse::Wake() {
    Connection& c = *connection_;
    std::lock_guard lock(c.mutex);
    if (c.loop) c.Ring();
}

void AudioPulse::RunOwnLoop() {
    pthread_setname_np(pthread_self(), "pulse.loop");
    Connection& c = *connection_;
    std::lock_guard lock(c.mutex);
    while (!c.ownLoopStops && !c.closing) c.WaitFor(kOwnLoopNap);
}

void AudioPulse::StopOwnLoop() {
    if (!ownLoop_.joinable()) return;
    Connection& c = *connection_;
    {
        std::lock_guard lock(c.mutex);
        c.ownLoopStops = true;
        c.Interrupt();
        c.turnEnded.notify_all();
    }
    ownLoop_.join();
    std::lock_guard lock(c.mutex);
    c.ownLoopStops = false;
}

void AudioPulse::Fail(std::string reason) {
    std::lock_guard lock(connection_->reasonMutex);
    connection_->reason = std::move(reason);
}

}  // namespace audio
