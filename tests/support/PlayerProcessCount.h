// The MorphOS base's count of living player processes, read under Forbid as
// the processes write it; 0 for the AmigaOS 4 build, which keeps none.
#pragma once

#include "system/exec/Tasks.h"

template <typename Base> ULONG PlayerProcessCount(Base* base) {
    if constexpr (requires { base->ProcessCount; }) {
        exec::Forbid();
        const ULONG count = base->ProcessCount;
        exec::Permit();
        return count;
    } else {
        return 0;
    }
}
