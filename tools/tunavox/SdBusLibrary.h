// libsystemd's sd-bus, loaded when play first offers the desktop's media
// controls rather than when the program starts: libsystemd and the
// libraries it pulls in (gcrypt, lz4, zstd, xz, libcap) cost every other
// command several milliseconds of start-up for nothing.
#pragma once

#include <systemd/sd-bus.h>

namespace tunavox::tool {

struct SdBusLibrary {
    decltype(&::sd_bus_open_user) openUser;
    decltype(&::sd_bus_flush_close_unref) flushCloseUnref;
    decltype(&::sd_bus_add_object_vtable) addObjectVtable;
    decltype(&::sd_bus_request_name) requestName;
    decltype(&::sd_bus_get_fd) getFd;
    decltype(&::sd_bus_get_events) getEvents;
    decltype(&::sd_bus_get_timeout) getTimeout;
    decltype(&::sd_bus_process) process;
    decltype(&::sd_bus_emit_properties_changed_strv) emitPropertiesChangedStrv;
    decltype(&::sd_bus_emit_signal) emitSignal;
    decltype(&::sd_bus_error_set) errorSet;
    decltype(&::sd_bus_reply_method_return) replyMethodReturn;
    decltype(&::sd_bus_message_append) messageAppend;
    decltype(&::sd_bus_message_open_container) messageOpenContainer;
    decltype(&::sd_bus_message_close_container) messageCloseContainer;
    decltype(&::sd_bus_message_get_member) messageGetMember;
    decltype(&::sd_bus_message_read) messageRead;
};

// The library's soname, for messages.
extern const char* const kSdBusSoname;

// The library, loaded once; null when it is not installed or lacks a
// function.
const SdBusLibrary* SdBus();

// The format of the tables the header the tool was built with lays out.
inline constexpr unsigned kSdBusVtableFormat = 242;

// The first entry of an object's table, as SD_BUS_VTABLE_START writes it but
// without naming libsystemd's own copy of the format, which would link the
// library into the program.
constexpr sd_bus_vtable SdBusVtableStart() {
    return {.type = _SD_BUS_VTABLE_START,
            .flags = 0,
            .x = {.start = {.element_size = sizeof(sd_bus_vtable),
                            .features = _SD_BUS_VTABLE_PARAM_NAMES,
                            .vtable_format_reference = &kSdBusVtableFormat}}};
}

}  // namespace tunavox::tool
