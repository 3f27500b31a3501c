// The main loop interface the PulseAudio sink hands to libpulse: file
// descriptors go to libpulse's plain main loop; deferred events and timers
// are kept here. libpulse's loop wakes its poll through a pipe whenever one
// of those is set, even from its own thread, and a write made by another
// thread is sent only once the loop's thread woke for it. Kept here,
// deferred events run in whichever thread holds the loop's lock when it
// next calls RunDeferred, so a write goes out from the writing thread; a
// timer wakes a poll only when set to go off before the poll would end.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <vector>

namespace audio {

class PulseLoopApi {
public:
    explicit PulseLoopApi(pa_mainloop* loop);
    // Ends the deferred events still there, as libpulse's loop does when freed.
    ~PulseLoopApi();
    PulseLoopApi(const PulseLoopApi&) = delete;
    PulseLoopApi& operator=(const PulseLoopApi&) = delete;

    pa_mainloop_api* Api() { return &api_; }
    // Runs the enabled deferred events until none is enabled. With the
    // loop's lock held, by any thread.
    void RunDeferred();
    // The timeout for the poll about to start: the caller's (in
    // microseconds, -1 for none), or less when a timer is due sooner.
    int PollTimeout(int timeoutUsec);
    // The poll returned: setting a timer wakes no poll until the next one.
    void PollReturned() { polling_ = false; }
    // Runs the timers that are due; with the loop's lock held.
    void RunDueTimers();

private:
    struct Deferred;
    struct Timer;

    static PulseLoopApi& Of(pa_mainloop_api* api) { return *static_cast<PulseLoopApi*>(api->userdata); }
    static pa_io_event* IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                              void* userdata);
    static pa_time_event* TimeNew(pa_mainloop_api* api, const struct timeval* when, pa_time_event_cb_t callback,
                                  void* userdata);
    static void Quit(pa_mainloop_api* api, int result);
    static pa_defer_event* DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata);
    static void DeferEnable(pa_defer_event* event, int enable);
    static void DeferFree(pa_defer_event* event);
    static void DeferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t destroy);
    static void TimeRestart(pa_time_event* event, const struct timeval* when);
    static void TimeFree(pa_time_event* event);
    static void TimeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy);
    // Wakes a poll that would end after the timer is due.
    void Schedule(Timer& timer, const struct timeval* when);
    // Forgets the freed events, unless they are being run.
    void Sweep();

    pa_mainloop* loop_;
    pa_mainloop_api api_{};
    pa_mainloop_api* loopApi_;  // libpulse's loop, for file descriptors
    std::vector<std::unique_ptr<Deferred>> deferred_;
    std::vector<std::unique_ptr<Timer>> timers_;
    bool running_ = false;                  // events are being run: freed ones stay until it ends
    bool polling_ = false;                  // a poll is under way, or about to start
    pa_usec_t pollEnds_ = PA_USEC_INVALID;  // when it times out; invalid: no limit
};

}  // namespace audio
