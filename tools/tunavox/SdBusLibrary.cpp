/*
 * Loads libsystemd at run time and gathers the sd-bus functions in a table of pointers. SdBus does
 * this on its first call and hands out the same table, or null, from then on; callers must test
 * for null before they use an entry.
 */
#include "tools/tunavox/SdBusLibrary.h"

#include "tools/tunavox/LoadedLibrary.h"

namespace tunavox::tool {

const char* const kSdBusSoname = "libsystemd.so.0";

namespace {

// Never unloaded: a closed bus may still have its memory freed by the
// library until the process ends.
const SdBusLibrary* LoadSdBus() {
    void* library = OpenLibrary(kSdBusSoname);
    if (!library) return nullptr;
    // Static because the pointer returned outlives this call.
    static SdBusLibrary bus{};
    // The chain stops at the first function that is missing, which leaves the later entries null.
    // Such a half-filled table is not handed out: the result is null, as when the library itself
    // is absent.
    const bool found = FindFunction(library, "sd_bus_open_user", bus.openUser) &&
                       FindFunction(library, "sd_bus_flush_close_unref", bus.flushCloseUnref) &&
                       FindFunction(library, "sd_bus_add_object_vtable", bus.addObjectVtable) &&
                       FindFunction(library, "sd_bus_request_name", bus.requestName) &&
                       FindFunction(library, "sd_bus_get_fd", bus.getFd) &&
                       FindFunction(library, "sd_bus_get_events", bus.getEvents) &&
                       FindFunction(library, "sd_bus_get_timeout", bus.getTimeout) &&
                       FindFunction(library, "sd_bus_process", bus.process) &&
                       FindFunction(library, "sd_bus_emit_properties_changed_strv", bus.emitPropertiesChangedStrv) &&
                       FindFunction(library, "sd_bus_emit_signal", bus.emitSignal) &&
                       FindFunction(library, "sd_bus_error_set", bus.errorSet) &&
                       FindFunction(library, "sd_bus_reply_method_return", bus.replyMethodReturn) &&
                       FindFunction(library, "sd_bus_message_append", bus.messageAppend) &&
                       FindFunction(library, "sd_bus_message_open_container", bus.messageOpenContainer) &&
                       FindFunction(library, "sd_bus_message_close_container", bus.messageCloseContainer) &&
                       FindFunction(library, "sd_bus_message_get_member", bus.messageGetMember) &&
                       FindFunction(library, "sd_bus_message_read", bus.messageRead);
    return found ? &bus : nullptr;
}

}  // namespace

const SdBusLibrary* SdBus() {
    // The language runs this initialiser once even if several threads arrive together. A failure
    // is kept as well, so a library installed later is not noticed until the program starts again.
    static const SdBusLibrary* const loaded = LoadSdBus();
    return loaded;
}

}  // namespace tunavox::tool
