#include "tools/tunavox/SdBusLibrary.h"

#include <dlfcn.h>

namespace tunavox::tool {
namespace {

constexpr const char* kSoname = "libsystemd.so.0";

template <typename Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never unloaded: a closed bus may still have its memory freed by the
// library until the process ends.
const SdBusLibrary* Load() {
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static SdBusLibrary bus{};
    const bool found =
        Find(library, "sd_bus_open_user", bus.openUser) &&
        Find(library, "sd_bus_flush_close_unref", bus.flushCloseUnref) &&
        Find(library, "sd_bus_add_object_vtable", bus.addObjectVtable) &&
        Find(library, "sd_bus_request_name", bus.requestName) && Find(library, "sd_bus_get_fd", bus.getFd) &&
        Find(library, "sd_bus_get_events", bus.getEvents) && Find(library, "sd_bus_get_timeout", bus.getTimeout) &&
        Find(library, "sd_bus_process", bus.process) &&
        Find(library, "sd_bus_emit_properties_changed_strv", bus.emitPropertiesChangedStrv) &&
        Find(library, "sd_bus_emit_signal", bus.emitSignal) && Find(library, "sd_bus_error_set", bus.errorSet) &&
        Find(library, "sd_bus_reply_method_return", bus.replyMethodReturn) &&
        Find(library, "sd_bus_message_append", bus.messageAppend) &&
        Find(library, "sd_bus_message_open_container", bus.messageOpenContainer) &&
        Find(library, "sd_bus_message_close_container", bus.messageCloseContainer) &&
        Find(library, "sd_bus_message_get_member", bus.messageGetMember) &&
        Find(library, "sd_bus_message_read", bus.messageRead);
    return found ? &bus : nullptr;
}

}  // namespace

const char* const kSdBusSoname = kSoname;

const SdBusLibrary* SdBus() {
    static const SdBusLibrary* const loaded = Load();
    return loaded;
}

}  // namespace tunavox::tool
