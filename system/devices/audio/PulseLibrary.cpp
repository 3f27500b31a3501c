/*
 * Opens libpulse at run time and fills a table with the address of each function the sinks call.
 * The table is all or nothing: one missing symbol and callers get null instead of a partly filled
 * table. LoadedPulse() runs the load on its first call and remembers the outcome, a failure
 * included.
 */
#include "system/devices/audio/PulseLibrary.h"

#include <dlfcn.h>

namespace audio {
namespace {

constexpr const char* kSoname = "libpulse.so.0";

// The cast takes its type from the table's field, so the name and the field passed in must belong
// together; the compiler cannot check that.
template <typename Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never unloaded: its threads may outlive any one sink.
const PulseLibrary* Load() {
    // RTLD_NOW resolves the library's own undefined functions here, so a broken installation fails
    // at this point and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookups of libraries loaded afterwards.
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    // Static because callers keep the address. It starts out all null, so a function added to the
    // struct also needs a Find below; without one its pointer stays null although the load
    // succeeds.
    static PulseLibrary pulse{};
    // The chain stops at the first name not found, which leaves the later fields null.
    const bool found = Find(library, "pa_context_connect", pulse.pa_context_connect) &&
                       Find(library, "pa_context_disconnect", pulse.pa_context_disconnect) &&
                       Find(library, "pa_context_errno", pulse.pa_context_errno) &&
                       Find(library, "pa_context_get_state", pulse.pa_context_get_state) &&
                       Find(library, "pa_context_new", pulse.pa_context_new) &&
                       Find(library, "pa_context_rttime_new", pulse.pa_context_rttime_new) &&
                       Find(library, "pa_context_rttime_restart", pulse.pa_context_rttime_restart) &&
                       Find(library, "pa_context_set_state_callback", pulse.pa_context_set_state_callback) &&
                       Find(library, "pa_context_unref", pulse.pa_context_unref) &&
                       Find(library, "pa_operation_cancel", pulse.pa_operation_cancel) &&
                       Find(library, "pa_operation_get_state", pulse.pa_operation_get_state) &&
                       Find(library, "pa_operation_unref", pulse.pa_operation_unref) &&
                       Find(library, "pa_proplist_free", pulse.pa_proplist_free) &&
                       Find(library, "pa_proplist_new", pulse.pa_proplist_new) &&
                       Find(library, "pa_proplist_sets", pulse.pa_proplist_sets) &&
                       Find(library, "pa_rtclock_now", pulse.pa_rtclock_now) &&
                       Find(library, "pa_stream_connect_playback", pulse.pa_stream_connect_playback) &&
                       Find(library, "pa_stream_disconnect", pulse.pa_stream_disconnect) &&
                       Find(library, "pa_stream_drain", pulse.pa_stream_drain) &&
                       Find(library, "pa_stream_flush", pulse.pa_stream_flush) &&
                       Find(library, "pa_stream_get_state", pulse.pa_stream_get_state) &&
                       Find(library, "pa_stream_get_timing_info", pulse.pa_stream_get_timing_info) &&
                       Find(library, "pa_stream_new_with_proplist", pulse.pa_stream_new_with_proplist) &&
                       Find(library, "pa_stream_set_state_callback", pulse.pa_stream_set_state_callback) &&
                       Find(library, "pa_stream_unref", pulse.pa_stream_unref) &&
                       Find(library, "pa_stream_update_timing_info", pulse.pa_stream_update_timing_info) &&
                       Find(library, "pa_stream_write", pulse.pa_stream_write) &&
                       Find(library, "pa_strerror", pulse.pa_strerror) &&
                       Find(library, "pa_usec_to_bytes", pulse.pa_usec_to_bytes);
    return found ? &pulse : nullptr;
}

}  // namespace

const PulseLibrary* LoadedPulse() {
    // The initialisation of a local static runs once even when several threads arrive together;
    // the others wait for it. After a failed load, later calls return null without trying again.
    static const PulseLibrary* const loaded = Load();
    return loaded;
}

}  // namespace audio
