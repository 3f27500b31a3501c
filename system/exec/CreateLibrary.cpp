// Libraries created from tags, the AmigaOS 4 way. One cleared block holds,
// in this order: the 68k jump table (lib_NegSize bytes), the base
// (lib_PosSize bytes), the LibraryInterfaces record with its list, each
// interface (its data, then its method slots), and the interface names.
#include "system/exec/ExecInterface.h"
#include "system/exec/JumpTable.h"
#include "system/exec/LibraryInterfaces.h"
#include "system/exec/SystemMemory.h"
#include "system/utility/Utility.h"

#include <cstring>
#include <vector>

namespace exec {
namespace {

// Used for the block itself, the size of the part before the base, and the start of each
// interface, so the base and the interfaces are aligned for any standard type.
constexpr std::size_t kBlockAlignment = alignof(std::max_align_t);

// Rounds up to a multiple of alignment: 20 with alignment 16 gives 35 / 16 * 16 = 32, and 32 stays
// 32.
constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// One interface as its tags describe it. The pointers still refer to the caller's name and vector
// table; BuildInterface copies both into the block.
struct InterfaceDescription {
    const char* name;
    const APTR* vectors;
    unsigned methods;
    ULONG version;
};

struct LibraryDescription {
    ULONG dataSize = sizeof(Library);
    LibInitFunction init = nullptr;
    const APTR* vectors68k = nullptr;
    unsigned traps = 0;
    std::vector<InterfaceDescription> interfaces;
};

// Byte offsets in the block, counted from the base.
struct BlockLayout {
    // The size of the part in front of the base, not an offset from it.
    std::size_t negativeSize = 0;
    std::size_t record = 0;
    std::size_t list = 0;
    std::vector<std::size_t> interfaces;
    std::vector<std::size_t> names;
    std::size_t end = 0;

    // end is counted from the base, so the part in front has to be added.
    std::size_t BlockSize() const { return negativeSize + end; }
};

InterfaceDescription DescribeInterface(const TagItem* tags) {
    InterfaceDescription description{};
    description.name = reinterpret_cast<const char*>(utility::GetTagData(MIT_Name, 0, tags));
    description.vectors = reinterpret_cast<const APTR*>(utility::GetTagData(MIT_VectorTable, 0, tags));
    description.methods = CountVectors(description.vectors);
    description.version = static_cast<ULONG>(utility::GetTagData(MIT_Version, 0, tags));
    // Lay and BuildInterface take the length of the name, so a missing one has to stop the
    // creation here.
    if (!description.name) SystemFatal("CreateLibrary: an interface description has no MIT_Name");
    return description;
}

LibraryDescription Describe(const TagItem* tags) {
    LibraryDescription description;
    description.dataSize = static_cast<ULONG>(utility::GetTagData(CLT_DataSize, sizeof(Library), tags));
    // The base starts with a Library, whose size fields CreateLibrary fills in; a smaller data
    // size would let them run into what follows.
    if (description.dataSize < sizeof(Library)) {
        SystemFatal("CreateLibrary: CLT_DataSize %u is smaller than a Library", unsigned{description.dataSize});
    }
    description.init = reinterpret_cast<LibInitFunction>(utility::GetTagData(CLT_InitFunc, 0, tags));
    description.vectors68k = reinterpret_cast<const APTR*>(utility::GetTagData(CLT_Vector68K, 0, tags));
    description.traps = CountVectors(description.vectors68k);
    auto interfaces = reinterpret_cast<const TagItem* const*>(utility::GetTagData(CLT_Interfaces, 0, tags));
    // The list of tag lists ends with a null pointer; without CLT_Interfaces the library simply
    // has no interfaces.
    for (std::size_t i = 0; interfaces && interfaces[i]; ++i) {
        description.interfaces.push_back(DescribeInterface(interfaces[i]));
    }
    return description;
}

// Computes where everything goes before anything is allocated, so that a single allocation
// suffices. Offsets are pushed in the order of description.interfaces, and BuildInterfaces relies
// on the same index in all the lists.
BlockLayout Lay(const LibraryDescription& description) {
    BlockLayout layout;
    // Rounding this size up keeps the base aligned, because the base lies exactly this far into an
    // aligned block.
    layout.negativeSize = AlignUp(description.traps * std::size_t{LIB_VECTSIZE}, kBlockAlignment);
    layout.record = InterfacesOffset(description.dataSize);
    layout.list = AlignUp(layout.record + sizeof(LibraryInterfaces), alignof(Interface*));
    std::size_t at = layout.list + description.interfaces.size() * sizeof(Interface*);
    for (const InterfaceDescription& interface : description.interfaces) {
        // Each interface starts on an aligned offset: with alignment 16, a position of 100 moves
        // up to 112.
        at = AlignUp(at, kBlockAlignment);
        layout.interfaces.push_back(at);
        at += INTERFACE_METHODS_OFFSET + interface.methods * sizeof(APTR);
    }
    // Names come last and need no alignment. With "main" placed at 200, its four letters and the
    // terminator put the next name at 205.
    for (const InterfaceDescription& interface : description.interfaces) {
        layout.names.push_back(at);
        at += std::strlen(interface.name) + 1;
    }
    layout.end = at;
    // lib_NegSize and lib_PosSize are 16-bit fields; a larger value would be cut off there, and
    // DeleteLibrary would compute a wrong block start from lib_NegSize.
    if (layout.negativeSize > 0xFFFF || description.dataSize > 0xFFFF) {
        SystemFatal("CreateLibrary: the jump table or base is larger than 64 KiB");
    }
    return layout;
}

// Fills one interface at its place in the block. Name and method pointers are copied, so the
// interface does not depend on the caller's name string or vector table afterwards.
Interface* BuildInterface(Library* base, UBYTE* at, char* name, const InterfaceDescription& description) {
    auto* interface = reinterpret_cast<Interface*>(at);
    std::memcpy(name, description.name, std::strlen(description.name) + 1);
    interface->Data.Link.ln_Name = name;
    interface->Data.LibBase = base;
    interface->Data.Version = description.version;
    // Counts the bytes of the method slots only, not the interface data in front of them.
    interface->Data.PositiveSize = static_cast<ULONG>(description.methods * sizeof(APTR));
    std::memcpy(at + INTERFACE_METHODS_OFFSET, description.vectors, description.methods * sizeof(APTR));
    return interface;
}

void BuildInterfaces(Library* base, const LibraryDescription& description, const BlockLayout& layout) {
    auto* start = reinterpret_cast<UBYTE*>(base);
    auto* record = reinterpret_cast<LibraryInterfaces*>(start + layout.record);
    record->magic = LIBRARY_INTERFACES_MAGIC;
    // DeleteLibrary frees the block by this size, so it must be the full size, including the part
    // before the base.
    record->blockSize = static_cast<ULONG>(layout.BlockSize());
    record->count = static_cast<ULONG>(description.interfaces.size());
    record->interfaces = reinterpret_cast<Interface**>(start + layout.list);
    for (std::size_t i = 0; i < description.interfaces.size(); ++i) {
        record->interfaces[i] =
            BuildInterface(base, start + layout.interfaces[i], reinterpret_cast<char*>(start + layout.names[i]),
                           description.interfaces[i]);
    }
}

void BuildJumpTable(Library* base, const LibraryDescription& description) {
    for (unsigned i = 0; i < description.traps; ++i) {
        // Vectors are numbered from 1: entry 0 of the table becomes vector 1.
        WriteTrapVector(base, i + 1, static_cast<const EmuTrap*>(description.vectors68k[i]));
    }
}

}  // namespace

// Builds the library in one block and then hands it to the init routine, if there is one. The
// routine runs last, so it finds the interfaces and jump table in place. Its result is returned as
// it is, so the caller may get something other than the base built here.
Library* CreateLibrary(const TagItem* tags, BPTR segList) {
    const LibraryDescription description = Describe(tags);
    const BlockLayout layout = Lay(description);
    auto* block = static_cast<UBYTE*>(AllocSystemMemory(static_cast<ULONG>(layout.BlockSize()), kBlockAlignment));
    auto* base = reinterpret_cast<Library*>(block + layout.negativeSize);
    base->lib_NegSize = static_cast<UWORD>(layout.negativeSize);
    base->lib_PosSize = static_cast<UWORD>(description.dataSize);
    BuildInterfaces(base, description, layout);
    BuildJumpTable(base, description);
    RememberCreatedLibrary(base);
    if (!description.init) return base;
    return description.init(base, segList, IExec());
}

// Takes only bases made by CreateLibrary. When no record is found, a null base is ignored and any
// other is fatal.
void DeleteLibrary(Library* base) {
    LibraryInterfaces* record = InterfacesOf(base);
    if (!record) {
        if (base) SystemFatal("DeleteLibrary(%p): the library was not made by CreateLibrary", static_cast<void*>(base));
        return;
    }
    ForgetCreatedLibrary(base);
    // The allocation starts lib_NegSize bytes before the base, so that field must still hold the
    // value set at creation. The record lies inside the block, so its size is read before the
    // memory goes.
    FreeSystemMemory(reinterpret_cast<UBYTE*>(base) - base->lib_NegSize, record->blockSize);
}

}  // namespace exec
