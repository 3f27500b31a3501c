// The one file of a program that knows which system the program is for:
// it enters the library the way that system's programs do.
#include "tools/common/LibraryDoor.h"

#include "tools/common/ProgramSystem.h"
#include "tunavox/RegisterCall.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(TUNAVOX_PROGRAM_AMIGAOS4) == defined(TUNAVOX_PROGRAM_MORPHOS)
#error "the build names the program's system: TUNAVOX_PROGRAM_AMIGAOS4 or TUNAVOX_PROGRAM_MORPHOS"
#endif

namespace {

using tunavox::Slot;
using tunavox::TunavoxIFace;

using Entry = ULONG (*)(Library* base, TunavoxIFace* main, const void* arguments);

// One instance for each function, all with the same signature so that they fit one table.
// `arguments` must point to the Arguments<S> tuple that Call built, as the cast back from void is
// unchecked.
template <Slot S>
ULONG EnterAs([[maybe_unused]] Library* base, [[maybe_unused]] TunavoxIFace* main, const void* arguments) {
    const auto& typed = *static_cast<const librarydoor::Arguments<S>*>(arguments);
#if defined(TUNAVOX_PROGRAM_AMIGAOS4)
    auto method = std::get<tunavox::MainInterfaceMethod(S)>(librarydoor::MainMethods(*main));
    // Going through Result<S> first keeps the sign of a narrow result: a signed byte of -1 becomes
    // LONG -1, then 0xFFFFFFFF.
    return ULONG(std::apply([&](auto... values) { return librarydoor::Result<S>(method(main, values...)); }, typed));
#else
    return ULONG(std::apply(
        [&](auto... values) { return librarydoor::Result<S>(tunavox::CallVector<S>(base, values...)); }, typed));
#endif
}

// Pairs each listed slot with its own EnterAs at compile time, so a function added to the list
// gets its entry here too.
template <std::size_t... I> constexpr auto EntryTable(std::index_sequence<I...>) {
    return std::array<std::pair<Slot, Entry>, sizeof...(I)>{
        {{tunavox::kFunctions[I].slot, &EnterAs<tunavox::kFunctions[I].slot>}...}};
}
constexpr auto kEntries = EntryTable(std::make_index_sequence<tunavox::kFunctionCount>{});

}  // namespace

LibraryDoor::LibraryDoor(Library* base) : base_(base) {
#if defined(TUNAVOX_PROGRAM_AMIGAOS4)
    // Without a base no interface is asked for, and main_ keeps its null.
    if (base_) main_ = reinterpret_cast<TunavoxIFace*>(exec::GetInterface(base_, "main", 1, nullptr));
#endif
}

LibraryDoor::~LibraryDoor() { exec::DropInterface(reinterpret_cast<Interface*>(main_)); }

// Has to be true before a Call: on AmigaOS 4 EnterAs dereferences the interface, so the base alone
// is not enough there.
bool LibraryDoor::Open() const {
#if defined(TUNAVOX_PROGRAM_AMIGAOS4)
    return base_ && main_;
#else
    return base_ != nullptr;
#endif
}

ULONG LibraryDoor::Enter(Slot slot, const void* arguments) const {
    // Looks the slot up by value, so the table's order does not matter.
    const auto entry = std::find_if(kEntries.begin(), kEntries.end(),
                                    [slot](const auto& candidate) { return candidate.first == slot; });
    return entry->second(base_, main_, arguments);
}
