// The main loop interface the PulseAudio sink hands to libpulse: timers and
// file descriptors go to libpulse's plain main loop; deferred events are
// kept here. libpulse's loop wakes its poll through a pipe whenever a
// deferred event is enabled, even from its own thread, and a write made by
// another thread is sent only once the loop's thread woke for it. Kept
// here, deferred events run in whichever thread holds the loop's lock when
// it next calls RunDeferred: a write goes out from the writing thread, and
// the thread at the loop sleeps on.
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

private:
    struct Deferred;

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
    // Forgets the freed events, unless they are being run.
    void Sweep();

    pa_mainloop_api api_{};
    pa_mainloop_api* loopApi_;  // libpulse's loop, for timers and file descriptors
    std::vector<std::unique_ptr<Deferred>> deferred_;
    bool running_ = false;  // RunDeferred is under way: freed events stay until it ends
};

}  // namespace audio
