// The resident tag that marks the library file; the system creates the
// library from what it points to.
#pragma once

#include "frame/base/BuildProfile.h"
#include "platform/Records.h"

extern const Resident lib_res;

// The tag of the library's build: itself as its match tag, the library's
// name, version and id string, and what the system creates it from.
constexpr Resident LibraryResident(const Resident* self, APTR init, UBYTE revision) {
    return {
        .rt_MatchWord = RTC_MATCHWORD,
        .rt_MatchTag = const_cast<Resident*>(self),
        .rt_EndSkip = const_cast<Resident*>(self + 1),
        .rt_Flags = kProfile.residentFlags,
        .rt_Version = kLibraryVersion,
        .rt_Type = NT_LIBRARY,
        .rt_Pri = 0,
        .rt_Name = const_cast<char*>(kLibraryName.data()),
        .rt_IdString = const_cast<char*>(kProfile.idString.data()),
        .rt_Init = init,
        .rt_Revision = revision,
        .rt_Tags = nullptr,
    };
}
