// Libraries from an auto-init table, the MorphOS way.
#include "system/exec/ExecInterface.h"
#include "system/exec/JumpTable.h"
#include "system/exec/SystemMemory.h"

namespace exec {
namespace {

constexpr std::size_t kBaseAlignment = alignof(std::max_align_t);

// The native routines of the function table, after its marker.
const APTR* NativeRoutines(const AutoInitTable& table) {
    const APTR* functions = table.FunctionTable;
    if (!functions) SystemFatal("MakeLibraryFromAutoInit: the auto-init table has no function table");
    if (reinterpret_cast<std::uintptr_t>(functions[0]) != FUNCARRAY_32BIT_NATIVE) {
        SystemFatal(
            "MakeLibraryFromAutoInit: the function table does not start with FUNCARRAY_32BIT_NATIVE;"
            " only native function tables are supported");
    }
    return functions + 1;
}

}  // namespace

Library* MakeLibraryFromAutoInit(const Resident* resident, BPTR segList) {
    const auto* table = static_cast<const AutoInitTable*>(resident->rt_Init);
    if (!table) SystemFatal("MakeLibraryFromAutoInit: %s has no auto-init table", resident->rt_Name);
    const APTR* routines = NativeRoutines(*table);
    const unsigned count = CountVectors(routines);
    const std::size_t vectorBytes = count * std::size_t{LIB_VECTSIZE};
    const std::size_t negativeSize = (vectorBytes + kBaseAlignment - 1) / kBaseAlignment * kBaseAlignment;
    if (negativeSize > 0xFFFF || table->DataSize < sizeof(Library) || table->DataSize > 0xFFFF) {
        SystemFatal("MakeLibraryFromAutoInit: %s asks for %u function(s) and a base of %zu bytes", resident->rt_Name,
                    count, static_cast<std::size_t>(table->DataSize));
    }

    // The block of the base is the one allocation of the creation, and it
    // fails as the caller's own allocations do: the library is not made.
    if (faults::ShouldFailAllocation()) return nullptr;
    const ULONG blockSize = static_cast<ULONG>(negativeSize + table->DataSize);
    auto* block = static_cast<UBYTE*>(AllocMemForOwner(blockSize, kBaseAlignment));
    auto* base = reinterpret_cast<Library*>(block + negativeSize);
    base->lib_NegSize = static_cast<UWORD>(negativeSize);
    base->lib_PosSize = static_cast<UWORD>(table->DataSize);
    for (unsigned i = 0; i < count; ++i) WriteNativeVector(base, i + 1, reinterpret_cast<NativeEntry>(routines[i]));
    if (table->InitStructData) InitStruct(table->InitStructData, base, 0);
    if (!table->InitFunction) return base;
    return table->InitFunction(base, segList, SysBase());
}

}  // namespace exec
