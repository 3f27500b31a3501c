#include "system/devices/audio/PulseLoopApi.h"

#include "system/devices/audio/PulseLibrary.h"

#include <algorithm>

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

PulseLoopApi::PulseLoopApi(pa_mainloop* loop) : loopApi_(Pulse().pa_mainloop_get_api(loop)) {
    api_ = *loopApi_;
    api_.userdata = this;
    // libpulse's loop checks that an event is made through its own
    // interface: these pass the call on to it.
    api_.io_new = IoNew;
    api_.time_new = TimeNew;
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
}

void PulseLoopApi::RunDeferred() {
    if (running_) return;  // a deferred event's own call; the outer run goes on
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
}

pa_io_event* PulseLoopApi::IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                                 void* userdata) {
    pa_mainloop_api* loop = Of(api).loopApi_;
    return loop->io_new(loop, fd, events, callback, userdata);
}

pa_time_event* PulseLoopApi::TimeNew(pa_mainloop_api* api, const struct timeval* when, pa_time_event_cb_t callback,
                                     void* userdata) {
    pa_mainloop_api* loop = Of(api).loopApi_;
    return loop->time_new(loop, when, callback, userdata);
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
