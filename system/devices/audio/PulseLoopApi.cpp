#include "system/devices/audio/PulseLoopApi.h"

#include "system/devices/audio/PulseLibrary.h"

#include <algorithm>
#include <ctime>

namespace audio {

struct PulseLoopApi::Deferred {
    PulseLoopApi* owner;
    pa_defer_event_cb_t callback;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool enabled = true;
    bool freed = false;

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
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const auto wallNow = std::int64_t(Microseconds(wall.tv_sec, wall.tv_nsec / 1000));
    const auto at = std::int64_t(Microseconds(when->tv_sec, when->tv_usec));
    return pa_usec_t(std::max<std::int64_t>(0, std::int64_t(Pulse().pa_rtclock_now()) + at - wallNow));
}

}  // namespace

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

PulseLoopApi::PulseLoopApi(pa_mainloop* loop) : loop_(loop), loopApi_(Pulse().pa_mainloop_get_api(loop)) {
    api_ = *loopApi_;
    api_.userdata = this;
    // libpulse's loop checks that an event is made through its own
    // interface: these pass the call on to it.
    api_.io_new = IoNew;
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

PulseLoopApi::~PulseLoopApi() {
    for (auto& deferred : deferred_) {
        if (!deferred->freed && deferred->destroy) deferred->destroy(&api_, deferred->Event(), deferred->userdata);
    }
    for (auto& timer : timers_) {
        if (!timer->freed && timer->destroy) timer->destroy(&api_, timer->Event(), timer->userdata);
    }
}

int PulseLoopApi::PollTimeout(int timeoutUsec) {
    pa_usec_t next = PA_USEC_INVALID;
    for (const auto& timer : timers_) {
        if (!timer->freed && timer->due != PA_USEC_INVALID) next = std::min(next, timer->due);
    }
    const pa_usec_t now = Pulse().pa_rtclock_now();
    polling_ = true;
    pollEnds_ = timeoutUsec < 0 ? PA_USEC_INVALID : now + pa_usec_t(timeoutUsec);
    if (next == PA_USEC_INVALID || (pollEnds_ != PA_USEC_INVALID && next >= pollEnds_)) return timeoutUsec;
    pollEnds_ = next;
    return int(next > now ? next - now : 0);
}

void PulseLoopApi::RunDueTimers() {
    if (running_) return;
    running_ = true;
    const pa_usec_t now = Pulse().pa_rtclock_now();
    // By index: a callback may make new timers.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = *timers_[i];
        if (timer.freed || timer.due == PA_USEC_INVALID || timer.due > now) continue;
        timer.due = PA_USEC_INVALID;  // a timer goes off once; its callback may set it again
        const struct timeval when = timer.when;
        timer.callback(&api_, timer.Event(), &when, timer.userdata);
    }
    running_ = false;
    Sweep();
}

void PulseLoopApi::RunDeferred() {
    if (running_) return;  // an event's own call; the outer run goes on
    running_ = true;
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
    if (running_) return;
    std::erase_if(deferred_, [](const std::unique_ptr<Deferred>& deferred) { return deferred->freed; });
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& timer) { return timer->freed; });
}

pa_io_event* PulseLoopApi::IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                                 void* userdata) {
    pa_mainloop_api* loop = Of(api).loopApi_;
    return loop->io_new(loop, fd, events, callback, userdata);
}

pa_time_event* PulseLoopApi::TimeNew(pa_mainloop_api* api, const struct timeval* when, pa_time_event_cb_t callback,
                                     void* userdata) {
    PulseLoopApi& self = Of(api);
    self.timers_.push_back(std::make_unique<Timer>(Timer{&self, callback, userdata}));
    Timer& timer = *self.timers_.back();
    self.Schedule(timer, when);
    return timer.Event();
}

void PulseLoopApi::Schedule(Timer& timer, const struct timeval* when) {
    timer.due = MonotonicTime(when);
    if (when) timer.when = *when;
    const bool pollEndsLater = pollEnds_ == PA_USEC_INVALID || timer.due < pollEnds_;
    if (polling_ && timer.due != PA_USEC_INVALID && pollEndsLater) Pulse().pa_mainloop_wakeup(loop_);
}

void PulseLoopApi::TimeRestart(pa_time_event* event, const struct timeval* when) {
    Timer& timer = Timer::Of(event);
    timer.owner->Schedule(timer, when);
}

void PulseLoopApi::TimeFree(pa_time_event* event) {
    Timer& timer = Timer::Of(event);
    timer.freed = true;
    if (timer.destroy) timer.destroy(&timer.owner->api_, event, timer.userdata);
    timer.owner->Sweep();
}

void PulseLoopApi::TimeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy) {
    Timer::Of(event).destroy = destroy;
}

void PulseLoopApi::Quit(pa_mainloop_api* api, int result) {
    pa_mainloop_api* loop = Of(api).loopApi_;
    loop->quit(loop, result);
}

pa_defer_event* PulseLoopApi::DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata) {
    PulseLoopApi& self = Of(api);
    self.deferred_.push_back(std::make_unique<Deferred>(Deferred{&self, callback, userdata}));
    return self.deferred_.back()->Event();
}

void PulseLoopApi::DeferEnable(pa_defer_event* event, int enable) { Deferred::Of(event).enabled = enable != 0; }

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
