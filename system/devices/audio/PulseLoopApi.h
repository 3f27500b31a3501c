// The main loop the PulseAudio sink hands to libpulse, run by whichever
// thread holds the loop's lock (see AudioPulse). libpulse's own plain loop
// writes to a wakeup pipe whenever a timer or a deferred event is set, even
// from its own thread, reads the pipe again at every turn, and sends a write
// made by another thread only once its thread woke for it. Here deferred
// events run in whichever thread holds the lock when it next calls
// RunDeferred, so a write goes out from the writing thread; a poll is woken
// only when a timer is set to go off before it would end, or when the file
// descriptors to watch changed.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <poll.h>
#include <vector>

namespace audio {

class PulseLoopApi {
public:
    PulseLoopApi();
    // Ends the events still there, as libpulse's loop does when freed.
    ~PulseLoopApi();
    PulseLoopApi(const PulseLoopApi&) = delete;
    PulseLoopApi& operator=(const PulseLoopApi&) = delete;

    // False when the loop's wakeup could not be made.
    bool Ready() const { return wakeup_ >= 0; }
    pa_mainloop_api* Api() { return &api_; }
    // Runs the enabled deferred events until none is enabled. With the
    // loop's lock held, by any thread.
    void RunDeferred();
    // Sets up the poll about to start and returns its timeout in
    // milliseconds: the caller's (in microseconds, -1 for none), or less
    // when a timer is due sooner. The caller then polls PollFds() with the
    // lock let go.
    int PreparePoll(int timeoutUsec);
    pollfd* PollFds() { return pollFds_.data(); }
    nfds_t PollCount() const { return pollFds_.size(); }
    // With the lock held again: hands what the poll found to the events
    // and runs the timers that are due.
    void Dispatch(int polled);
    // Ends a poll under way early; from any thread holding the lock.
    void Wake();

private:
    struct Deferred;
    struct Timer;
    struct Io;

    static PulseLoopApi& Of(pa_mainloop_api* api) { return *static_cast<PulseLoopApi*>(api->userdata); }
    static void IoEnable(pa_io_event* event, pa_io_event_flags_t events);
    static void IoFree(pa_io_event* event);
    static void IoSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t destroy);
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
    void RunDueTimers();
    // The caller's timeout, or less when a timer is due sooner; in
    // microseconds, -1 for none.
    int PollTimeout(int timeoutUsec);
    // Wakes a poll that would end after the timer is due.
    void Schedule(Timer& timer, const struct timeval* when);
    // Forgets the freed events, unless they are being run.
    void Sweep();

    pa_mainloop_api api_{};
    int wakeup_;               // an eventfd, watched by every poll
    bool wakeupSent_ = false;  // written and not yet read
    std::vector<std::unique_ptr<Deferred>> deferred_;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Io>> io_;
    std::vector<pollfd> pollFds_;           // the wakeup, then the watched descriptors
    std::vector<Io*> polledIo_;             // the event of each watched descriptor
    bool running_ = false;                  // events are being run: freed ones stay until it ends
    bool polling_ = false;                  // a poll is under way, or about to start
    pa_usec_t pollEnds_ = PA_USEC_INVALID;  // when it times out; invalid: no limit
};

}  // namespace audio
