/*
 * Implements libpulse's main loop interface on top of a poll made by the caller. PreparePoll lists
 * the descriptors and works out the timeout, the caller polls, and Dispatch runs the callbacks of
 * ready descriptors and then the due timers; RunDeferred runs the deferred events. A change that a
 * poll under way would miss wakes it through an eventfd. Freeing an event only marks it, and Sweep
 * deletes it once no callback loop or poll can still refer to it.
 */
#include "system/devices/audio/PulseLoopApi.h"

#include "system/devices/audio/PulseLibrary.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

namespace audio {

// A deferred event is enabled from birth and stays so until DeferEnable turns it off or it is
// freed.
struct PulseLoopApi::Deferred {
    PulseLoopApi* owner;
    pa_defer_event_cb_t callback;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool enabled = true;
    bool freed = false;

    // The handle libpulse holds is simply the address of this struct. Each event has an allocation
    // of its own, so the handle stays valid when the vector of events grows.
    pa_defer_event* Event() { return reinterpret_cast<pa_defer_event*>(this); }
    static Deferred& Of(pa_defer_event* event) { return *reinterpret_cast<Deferred*>(event); }
};

namespace {

// libpulse marks a time given on its monotonic clock (as pa_context_rttime_new
// gives it) with this bit in tv_usec; others are wall-clock times.
constexpr suseconds_t kMonotonicMark = suseconds_t(1) << 30;

pa_usec_t Microseconds(std::int64_t seconds, std::int64_t microseconds) {
    return pa_usec_t(seconds) * PA_USEC_PER_SEC + pa_usec_t(microseconds);
}

// On the monotonic clock; PA_USEC_INVALID for no time (a disabled timer).
pa_usec_t MonotonicTime(const struct timeval* when) {
    if (!when) return PA_USEC_INVALID;
    if (when->tv_usec & kMonotonicMark) return Microseconds(when->tv_sec, when->tv_usec & ~kMonotonicMark);
    // A wall-clock time is carried over by its distance from now: two seconds ahead, with the
    // monotonic clock at 50,000,000, gives 52,000,000. The arithmetic is signed because a past
    // time has a negative distance, and the result stops at 0, which counts as due.
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const auto wallNow = std::int64_t(Microseconds(wall.tv_sec, wall.tv_nsec / 1000));
    const auto at = std::int64_t(Microseconds(when->tv_sec, when->tv_usec));
    return pa_usec_t(std::max<std::int64_t>(0, std::int64_t(Pulse().pa_rtclock_now()) + at - wallNow));
}

short PollEvents(pa_io_event_flags_t events) {
    return short(((events & PA_IO_EVENT_INPUT) ? POLLIN : 0) | ((events & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0) |
                 ((events & PA_IO_EVENT_HANGUP) ? POLLHUP : 0) | ((events & PA_IO_EVENT_ERROR) ? POLLERR : 0));
}

pa_io_event_flags_t IoEvents(short found) {
    return pa_io_event_flags_t(
        ((found & POLLIN) ? PA_IO_EVENT_INPUT : 0) | ((found & POLLOUT) ? PA_IO_EVENT_OUTPUT : 0) |
        ((found & POLLHUP) ? PA_IO_EVENT_HANGUP : 0) | ((found & POLLERR) ? PA_IO_EVENT_ERROR : 0));
}

}  // namespace

struct PulseLoopApi::Io {
    PulseLoopApi* owner;
    int fd;
    pa_io_event_flags_t events;
    pa_io_event_cb_t callback;
    void* userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    // Set instead of deleting at once, since polledIo_ may still point here.
    bool freed = false;

    pa_io_event* Event() { return reinterpret_cast<pa_io_event*>(this); }
    static Io& Of(pa_io_event* event) { return *reinterpret_cast<Io*>(event); }
};

struct PulseLoopApi::Timer {
    PulseLoopApi* owner;
    pa_time_event_cb_t callback;
    void* userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    pa_usec_t due = PA_USEC_INVALID;  // invalid: disabled
    struct timeval when {};           // as given, for the callback
    bool freed = false;

    pa_time_event* Event() { return reinterpret_cast<pa_time_event*>(this); }
    static Timer& Of(pa_time_event* event) { return *reinterpret_cast<Timer*>(event); }
};

PulseLoopApi::PulseLoopApi() : wakeup_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // libpulse hands the static functions below only a pointer to this table, so the object has to
    // be reachable from it.
    api_.userdata = this;
    api_.io_new = IoNew;
    api_.io_enable = IoEnable;
    api_.io_free = IoFree;
    api_.io_set_destroy = IoSetDestroy;
    api_.time_new = TimeNew;
    api_.time_restart = TimeRestart;
    api_.time_free = TimeFree;
    api_.time_set_destroy = TimeSetDestroy;
    api_.quit = Quit;
    api_.defer_new = DeferNew;
    api_.defer_enable = DeferEnable;
    api_.defer_free = DeferFree;
    api_.defer_set_destroy = DeferSetDestroy;
}

// Events that libpulse did not free get their destroy callback now; freed ones had theirs in the
// free functions, so it does not run twice.
PulseLoopApi::~PulseLoopApi() {
    for (auto& deferred : deferred_) {
        if (!deferred->freed && deferred->destroy) deferred->destroy(&api_, deferred->Event(), deferred->userdata);
    }
    for (auto& timer : timers_) {
        if (!timer->freed && timer->destroy) timer->destroy(&api_, timer->Event(), timer->userdata);
    }
    for (auto& io : io_) {
        if (!io->freed && io->destroy) io->destroy(&api_, io->Event(), io->userdata);
    }
    if (wakeup_ >= 0) close(wakeup_);
}

int PulseLoopApi::PreparePoll(int timeoutUsec) {
    // Slot 0 is the eventfd, with a null partner in polledIo_, so that one index serves both
    // lists.
    pollFds_.assign(1, pollfd{wakeup_, POLLIN, 0});
    polledIo_.assign(1, nullptr);
    for (const auto& io : io_) {
        // An event without flags is left out altogether, because poll reports hang-ups and errors
        // even for descriptors that ask for nothing.
        if (io->freed || io->events == PA_IO_EVENT_NULL) continue;
        pollFds_.push_back(pollfd{io->fd, PollEvents(io->events), 0});
        polledIo_.push_back(io.get());
    }
    const int timeout = PollTimeout(timeoutUsec);
    // Rounded up to poll's milliseconds: 1500 becomes 2. Rounding down would end the poll before
    // the timer is due and repeat with a timeout of 0 until it is.
    return timeout < 0 ? -1 : (timeout + 999) / 1000;
}

// Takes poll's result. On a timeout or an error the descriptors are skipped, but the timers still
// run.
void PulseLoopApi::Dispatch(int polled) {
    polling_ = false;
    if (polled > 0) {
        if (pollFds_[0].revents) {
            std::uint64_t count = 0;
            if (read(wakeup_, &count, sizeof count) < 0) count = 0;  // already read: nothing to do
            wakeupSent_ = false;
        }
        // While this is set, nested runs return at once and Sweep deletes nothing, so the pointers
        // in polledIo_ outlast the callbacks.
        running_ = true;
        for (std::size_t i = 1; i < pollFds_.size(); ++i) {
            Io& io = *polledIo_[i];
            // An earlier callback of this same loop may have freed the event.
            if (!pollFds_[i].revents || io.freed) continue;
            io.callback(&api_, io.Event(), io.fd, IoEvents(pollFds_[i].revents), io.userdata);
        }
        running_ = false;
    }
    // Cleared before the timers run, so that the Sweep at their end may delete descriptor events
    // freed during the poll.
    polledIo_.clear();
    RunDueTimers();
}

// Without a poll under way the next PreparePoll sees the change by itself, and one unread wakeup
// is enough for many changes. If the write comes after poll has returned, the eventfd stays
// readable and the next poll returns at once.
void PulseLoopApi::Wake() {
    if (!polling_ || wakeupSent_) return;
    const std::uint64_t one = 1;
    wakeupSent_ = write(wakeup_, &one, sizeof one) == sizeof one;
}

int PulseLoopApi::PollTimeout(int timeoutUsec) {
    // PA_USEC_INVALID is the largest value of its type, so std::min replaces it with the first
    // real due time.
    pa_usec_t next = PA_USEC_INVALID;
    for (const auto& timer : timers_) {
        if (!timer->freed && timer->due != PA_USEC_INVALID) next = std::min(next, timer->due);
    }
    const pa_usec_t now = Pulse().pa_rtclock_now();
    polling_ = true;
    // Kept for Schedule, which wakes the poll only for a timer due before this moment.
    pollEnds_ = timeoutUsec < 0 ? PA_USEC_INVALID : now + pa_usec_t(timeoutUsec);
    // The earlier of the caller's timeout and the next timer wins: with 10,000 microseconds
    // allowed and a timer due in 3,000, the result is 3,000; an overdue timer gives 0.
    if (next == PA_USEC_INVALID || (pollEnds_ != PA_USEC_INVALID && next >= pollEnds_)) return timeoutUsec;
    pollEnds_ = next;
    return int(next > now ? next - now : 0);
}

void PulseLoopApi::RunDueTimers() {
    if (running_) return;
    running_ = true;
    // Read once for the whole pass, so a timer that its callback sets again waits for a later
    // pass, even when it is due immediately.
    const pa_usec_t now = Pulse().pa_rtclock_now();
    // By index: a callback may make new timers.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = *timers_[i];
        if (timer.freed || timer.due == PA_USEC_INVALID || timer.due > now) continue;
        timer.due = PA_USEC_INVALID;  // a timer goes off once; its callback may set it again
        // Copied because the callback may restart this timer, which overwrites timer.when while
        // the callback still holds the pointer.
        const struct timeval when = timer.when;
        timer.callback(&api_, timer.Event(), &when, timer.userdata);
    }
    running_ = false;
    Sweep();
}

void PulseLoopApi::RunDeferred() {
    if (running_) return;  // an event's own call; the outer run goes on
    running_ = true;
    // Passes repeat until one finds nothing to run, which also catches events enabled by a later
    // one's callback. A callback must therefore disable or free its event at some point, or the
    // loop does not end.
    for (bool ran = true; ran;) {
        ran = false;
        // By index: a callback may make new events.
        for (std::size_t i = 0; i < deferred_.size(); ++i) {
            Deferred& deferred = *deferred_[i];
            if (!deferred.enabled || deferred.freed) continue;
            deferred.callback(&api_, deferred.Event(), deferred.userdata);
            ran = true;
        }
    }
    running_ = false;
    Sweep();
}

void PulseLoopApi::Sweep() {
    // The loops hold references to events across callbacks; each sweeps when it is done or leaves
    // that to the timer run after it.
    if (running_) return;
    std::erase_if(deferred_, [](const std::unique_ptr<Deferred>& deferred) { return deferred->freed; });
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& timer) { return timer->freed; });
    // A poll under way holds on to the watched events until Dispatch.
    if (!polledIo_.empty()) return;
    std::erase_if(io_, [](const std::unique_ptr<Io>& io) { return io->freed; });
}

pa_io_event* PulseLoopApi::IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                                 void* userdata) {
    PulseLoopApi& self = Of(api);
    self.io_.push_back(std::make_unique<Io>(Io{&self, fd, events, callback, userdata}));
    self.Wake();  // a poll under way watches it from the next one on
    return self.io_.back()->Event();
}

void PulseLoopApi::IoEnable(pa_io_event* event, pa_io_event_flags_t events) {
    Io& io = Io::Of(event);
    if (io.events == events) return;
    io.events = events;
    io.owner->Wake();
}

// The mark comes first, so the event counts as gone while its destroy callback runs. Wake makes a
// poll under way let go of the descriptor. Sweep must stay last because it may delete the event.
void PulseLoopApi::IoFree(pa_io_event* event) {
    Io& io = Io::Of(event);
    io.freed = true;
    if (io.destroy) io.destroy(&io.owner->api_, event, io.userdata);
    io.owner->Wake();
    io.owner->Sweep();
}

void PulseLoopApi::IoSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t destroy) {
    Io::Of(event).destroy = destroy;
}

pa_time_event* PulseLoopApi::TimeNew(pa_mainloop_api* api, const struct timeval* when, pa_time_event_cb_t callback,
                                     void* userdata) {
    PulseLoopApi& self = Of(api);
    self.timers_.push_back(std::make_unique<Timer>(Timer{&self, callback, userdata}));
    Timer& timer = *self.timers_.back();
    self.Schedule(timer, when);
    return timer.Event();
}

// A null time disables the timer. Only a timer due before the current poll ends needs a wakeup; a
// later one is found by the next PreparePoll.
void PulseLoopApi::Schedule(Timer& timer, const struct timeval* when) {
    timer.due = MonotonicTime(when);
    if (when) timer.when = *when;
    const bool pollEndsLater = pollEnds_ == PA_USEC_INVALID || timer.due < pollEnds_;
    if (timer.due != PA_USEC_INVALID && pollEndsLater) Wake();
}

void PulseLoopApi::TimeRestart(pa_time_event* event, const struct timeval* when) {
    Timer& timer = Timer::Of(event);
    timer.owner->Schedule(timer, when);
}

// No wakeup is needed here: at worst the poll ends at the freed timer's time and finds nothing
// due.
void PulseLoopApi::TimeFree(pa_time_event* event) {
    Timer& timer = Timer::Of(event);
    timer.freed = true;
    if (timer.destroy) timer.destroy(&timer.owner->api_, event, timer.userdata);
    timer.owner->Sweep();
}

void PulseLoopApi::TimeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy) {
    Timer::Of(event).destroy = destroy;
}

// The sink's loop runs until the sink closes; nothing in libpulse's client
// asks it to quit.
void PulseLoopApi::Quit(pa_mainloop_api*, int) {}

pa_defer_event* PulseLoopApi::DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata) {
    PulseLoopApi& self = Of(api);
    self.deferred_.push_back(std::make_unique<Deferred>(Deferred{&self, callback, userdata}));
    return self.deferred_.back()->Event();
}

// Only sets the flag; the callback runs in the RunDeferred pass that next reaches the event.
void PulseLoopApi::DeferEnable(pa_defer_event* event, int enable) { Deferred::Of(event).enabled = enable != 0; }

// A callback may free its own event: the struct survives until the outer run ends and sweeps.
void PulseLoopApi::DeferFree(pa_defer_event* event) {
    Deferred& deferred = Deferred::Of(event);
    deferred.freed = true;
    if (deferred.destroy) deferred.destroy(&deferred.owner->api_, event, deferred.userdata);
    deferred.owner->Sweep();
}

void PulseLoopApi::DeferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t destroy) {
    Deferred::Of(event).destroy = destroy;
}

}  // namespace audio
