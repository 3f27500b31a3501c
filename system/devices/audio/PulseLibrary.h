// libpulse, loaded when a sink first connects rather than when the program
// starts: it and the libraries it pulls in (X11, D-Bus, libsndfile and its
// codecs ...) take longer to load than a render of a short track, and a
// program that writes a WAV file never needs them.
#pragma once

#include <pulse/pulseaudio.h>

namespace audio {

struct PulseLibrary {
    decltype(&::pa_context_connect) pa_context_connect;
    decltype(&::pa_context_disconnect) pa_context_disconnect;
    decltype(&::pa_context_errno) pa_context_errno;
    decltype(&::pa_context_get_state) pa_context_get_state;
    decltype(&::pa_context_new) pa_context_new;
    decltype(&::pa_context_rttime_new) pa_context_rttime_new;
    decltype(&::pa_context_rttime_restart) pa_context_rttime_restart;
    decltype(&::pa_context_set_state_callback) pa_context_set_state_callback;
    decltype(&::pa_context_unref) pa_context_unref;
    decltype(&::pa_operation_cancel) pa_operation_cancel;
    decltype(&::pa_operation_get_state) pa_operation_get_state;
    decltype(&::pa_operation_unref) pa_operation_unref;
    decltype(&::pa_proplist_free) pa_proplist_free;
    decltype(&::pa_proplist_new) pa_proplist_new;
    decltype(&::pa_proplist_sets) pa_proplist_sets;
    decltype(&::pa_rtclock_now) pa_rtclock_now;
    decltype(&::pa_stream_connect_playback) pa_stream_connect_playback;
    decltype(&::pa_stream_disconnect) pa_stream_disconnect;
    decltype(&::pa_stream_drain) pa_stream_drain;
    decltype(&::pa_stream_flush) pa_stream_flush;
    decltype(&::pa_stream_get_state) pa_stream_get_state;
    decltype(&::pa_stream_get_timing_info) pa_stream_get_timing_info;
    decltype(&::pa_stream_new_with_proplist) pa_stream_new_with_proplist;
    decltype(&::pa_stream_set_state_callback) pa_stream_set_state_callback;
    decltype(&::pa_stream_unref) pa_stream_unref;
    decltype(&::pa_stream_update_timing_info) pa_stream_update_timing_info;
    decltype(&::pa_stream_write) pa_stream_write;
    decltype(&::pa_strerror) pa_strerror;
    decltype(&::pa_usec_to_bytes) pa_usec_to_bytes;
};

// The library, loaded once; null when it is not installed or lacks a function.
const PulseLibrary* LoadedPulse();

// The loaded library, for code that runs after LoadedPulse() said it is there.
inline const PulseLibrary& Pulse() { return *LoadedPulse(); }

}  // namespace audio
