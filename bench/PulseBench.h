// What the benchmarks through a real PulseAudio server share: the server
// of the run (started by the benchmarks themselves, as the tests do), the
// process's CPU time, and a probe on the sink's monitor that notes when the
// first sound arrives there. A probe records all the time it lives, so a
// benchmark keeps one only while it measures: it would add to the CPU time
// of the others.
#pragma once

#include "devices/audio/PulseTestServer.h"

#include <pulse/pulseaudio.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pulsebench {

using Clock = std::chrono::steady_clock;

// The server of the run, and ahi.device opened on it by the device
// benchmarks; false with the reason when either failed.
bool Ready(std::string& why);
tunavox::test::PulseTestServer& Server();

// User and system time of the process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN), in seconds.
double CpuSeconds(int who);

// Context switches of each thread of this process, by the thread's name
// (threads of one name summed): every switch a thread makes by itself is a
// wait that a wake-up ends; the others are preemptions, which the machine's
// load makes rather than the code, and are summed apart under kPreempted.
// Read from /proc.
using ThreadSwitches = std::map<std::string, std::uint64_t>;
inline constexpr const char* kPreempted = "(preempted)";
ThreadSwitches SwitchesPerThread();
// Wake-ups (voluntary switches) of the waited-for children, all their
// threads together.
std::uint64_t ChildSwitches();

// Sets wakeups_per_audio_s and one wakeups_<thread>_per_audio_s counter per
// thread, and preemptions_per_audio_s: the switches given, per second of
// audio.
void ReportSwitches(benchmark::State& state, const ThreadSwitches& steady, double audioSeconds);
ThreadSwitches Difference(const ThreadSwitches& after, const ThreadSwitches& before);

// Records the sink's monitor with a small fragment size and notes when the
// first sound after Arm() arrives.
class MonitorProbe {
public:
    // False with the reason when the probe cannot record the monitor.
    bool Start(const std::string& monitor, std::string& why) {
        mainloop_ = pa_threaded_mainloop_new();
        if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
            why = "the probe's main loop did not start";
            return false;
        }
        pa_threaded_mainloop_lock(mainloop_);
        const bool recording = Connect(monitor, why);
        pa_threaded_mainloop_unlock(mainloop_);
        return recording;
    }

    ~MonitorProbe() {
        if (!mainloop_) return;
        pa_threaded_mainloop_stop(mainloop_);
        if (stream_) pa_stream_unref(stream_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(mainloop_);
    }

    void Arm() {
        std::lock_guard lock(mutex_);
        firstSound_.reset();
    }

    std::optional<Clock::time_point> WaitForSound(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        heard_.wait_for(lock, bound, [this] { return firstSound_.has_value(); });
        return firstSound_;
    }

private:
    // With the main loop locked: connects, then records the monitor once the
    // stream is ready.
    bool Connect(const std::string& monitor, std::string& why) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "tunavox-bench-probe");
        pa_context_set_state_callback(context_, Signal, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            why = std::string("the probe cannot connect: ") + pa_strerror(pa_context_errno(context_));
            return false;
        }
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
               pa_context_get_state(context_) != PA_CONTEXT_READY) {
            pa_threaded_mainloop_wait(mainloop_);
        }
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            why = std::string("the probe's connection failed: ") + pa_strerror(pa_context_errno(context_));
            return false;
        }
        const pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 2};
        stream_ = pa_stream_new(context_, "probe", &spec, nullptr);
        pa_stream_set_state_callback(stream_, SignalStream, this);
        pa_stream_set_read_callback(stream_, OnRead, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = 44 * 4;  // a millisecond
        if (pa_stream_connect_record(stream_, monitor.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
            why = std::string("the probe cannot record: ") + pa_strerror(pa_context_errno(context_));
            return false;
        }
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) && pa_stream_get_state(stream_) != PA_STREAM_READY) {
            pa_threaded_mainloop_wait(mainloop_);
        }
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            why = std::string("the probe's recording failed: ") + pa_strerror(pa_context_errno(context_));
            return false;
        }
        return true;
    }

    static void Signal(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<MonitorProbe*>(self)->mainloop_, 0);
    }
    static void SignalStream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<MonitorProbe*>(self)->mainloop_, 0);
    }

    static void OnRead(pa_stream* stream, std::size_t, void* self) {
        auto* probe = static_cast<MonitorProbe*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
            const auto* begin = static_cast<const unsigned char*>(data);
            const bool sound = data && std::any_of(begin, begin + bytes, [](unsigned char c) { return c != 0; });
            pa_stream_drop(stream);
            if (sound) {
                std::lock_guard lock(probe->mutex_);
                if (!probe->firstSound_) probe->firstSound_ = Clock::now();
                probe->heard_.notify_all();
            }
            if (bytes == 0) break;
        }
    }

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::mutex mutex_;
    std::condition_variable heard_;
    std::optional<Clock::time_point> firstSound_;
};

}  // namespace pulsebench
