// The library base of the MorphOS builds. Exec and dos are reached through
// the library-wide SysBase and DOSBase.
#pragma once

#include "frame/base/BuildProfile.h"
#include "frame/base/SwapSamplesFunction.h"
#include "platform/Records.h"

#include <type_traits>

// Only MorphOS build 52.7 records a byte-swap routine in its base.
struct NoSwapSamplesField {};
using SwapSamplesField = std::conditional_t<kProfile.conversionFastPaths, SwapSamplesFunction, NoSwapSamplesField>;

SYSTEM_RECORDS_BEGIN
struct TunavoxBase {
    Library LibNode;
    BPTR SegList;                         // handed back by ExpungeBase
    ULONG ProcessCount;                   // player processes alive; changed under Forbid
    SignalSemaphore* PlayerSemaphore;     // points at PlayerSemaphoreData
    SignalSemaphore PlayerSemaphoreData;  // guards PlayerList and every Player in it
    MinList* PlayerList;                  // points at PlayerListData
    MinList PlayerListData;               // Player records, oldest first
    [[no_unique_address]] SwapSamplesField SwapSamples;
};
SYSTEM_RECORDS_END
