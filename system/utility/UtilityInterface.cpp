// The stand-in's utility.library: its base and main interface.
#include "system/utility/UtilityInterface.h"

#include "system/exec/StandInLibrary.h"

#include <cstddef>

namespace utility {
namespace {

void ClearMemMethod(UtilityIFace*, APTR memory, ULONG size) { ClearMem(memory, size); }

TagItem* FindTagItemMethod(UtilityIFace*, Tag tag, const TagItem* tags) {
    return const_cast<TagItem*>(FindTagItem(tag, tags));
}

std::uintptr_t GetTagDataMethod(UtilityIFace*, Tag tag, std::uintptr_t defaultValue, const TagItem* tags) {
    return GetTagData(tag, defaultValue, tags);
}

TagItem* NextTagItemMethod(UtilityIFace*, const TagItem** cursor) { return const_cast<TagItem*>(NextTagItem(cursor)); }

template <typename Function> APTR Method(Function* function) { return reinterpret_cast<APTR>(function); }

static_assert(offsetof(UtilityIFace, ClearMem) == INTERFACE_METHODS_OFFSET + 4 * sizeof(APTR));
static_assert(offsetof(UtilityIFace, NextTagItem) == INTERFACE_METHODS_OFFSET + 7 * sizeof(APTR));

constexpr UWORD kUtilityVersion = 53;

}  // namespace

Library* UtilityLibrary() {
    // Made on first use, as every static of the system is: the library list
    // is made before main, when this file's statics may not be ready yet.
    // In the order of UtilityIFace, after the four methods every interface has.
    static const APTR methods[] = {
        Method(ClearMemMethod),
        Method(FindTagItemMethod),
        Method(GetTagDataMethod),
        Method(NextTagItemMethod),
        reinterpret_cast<APTR>(VECTOR_LIST_END),
    };
    static Library* library = exec::MakeStandInLibrary("utility.library", kUtilityVersion, methods);
    return library;
}

}  // namespace utility
