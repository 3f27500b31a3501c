// Memory. Every block is an exact-size host allocation recorded in one
// table, so that a mismatched FreeMem, a double free or a FreeMem of a
// FreeVec block is caught at once, AddressSanitizer sees overruns past the
// requested size, and BytesInUse can prove that a test leaked nothing.
// Memory that is not asked to be cleared is filled with a junk pattern, so
// that a caller who relies on memory being cleared sees it fail in tests.
#include "system/exec/Memory.h"

#include "system/exec/FaultInjection.h"
#include "system/exec/SystemMemory.h"
#include "system/exec/TaskControl.h"
#include "system/utility/Utility.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace exec {
namespace {

constexpr UBYTE kJunk = 0xA5;
constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

enum class BlockKind : UBYTE { Mem, Vec, System };

const char* KindName(BlockKind kind) {
    switch (kind) {
    case BlockKind::Mem: return "AllocMem";
    case BlockKind::Vec: return "AllocVec";
    case BlockKind::System: return "the system";
    }
    return "?";
}

struct Block {
    void* host;  // what operator new returned
    std::size_t alignment;
    ULONG size;  // what the caller asked for
    BlockKind kind;
};

class AllocationTable {
public:
    void Insert(void* memory, const Block& block) {
        std::lock_guard guard(lock_);
        blocks_.emplace(memory, block);
        bytesInUse_ += block.size;
    }

    // Takes the block out of the table; fatal when it is not there or was
    // allocated another way.
    Block Take(void* memory, BlockKind kind, const char* freeingCall) {
        std::lock_guard guard(lock_);
        auto found = blocks_.find(memory);
        if (found == blocks_.end()) {
            SystemFatal("%s(%p): this memory was not allocated, or has been freed already", freeingCall, memory);
        }
        Block block = found->second;
        if (block.kind != kind) {
            SystemFatal("%s(%p): the block came from %s; free it with the matching call", freeingCall, memory,
                        KindName(block.kind));
        }
        blocks_.erase(found);
        bytesInUse_ -= block.size;
        return block;
    }

    std::uint64_t BytesInUse() {
        std::lock_guard guard(lock_);
        return bytesInUse_;
    }

private:
    std::mutex lock_;
    std::unordered_map<void*, Block> blocks_;
    std::uint64_t bytesInUse_ = 0;
};

AllocationTable& Table() {
    // Never destroyed: processes may still free memory while the program exits.
    static AllocationTable* table = new AllocationTable;
    return *table;
}

struct Placement {
    std::size_t alignment = kDefaultAlignment;
    std::size_t offset = 0;  // the byte at this offset gets the alignment
};

enum class Fill { Junk, Value };

// The common path of every allocation: an exact-size block when no offset
// is asked for, otherwise one with room to move the start.
APTR Allocate(ULONG byteSize, Placement placement, Fill fill, UBYTE value, BlockKind kind) {
    if (byteSize == 0) return nullptr;
    std::size_t alignment = std::max(placement.alignment, kDefaultAlignment);
    std::size_t shift = (alignment - placement.offset % alignment) % alignment;
    std::size_t hostSize = std::size_t{byteSize} + shift;
    void* host = ::operator new (hostSize, std::align_val_t{alignment}, std::nothrow);
    if (!host) return nullptr;
    UBYTE* memory = static_cast<UBYTE*>(host) + shift;
    std::memset(memory, fill == Fill::Value ? value : kJunk, byteSize);
    Table().Insert(memory, Block{host, alignment, byteSize, kind});
    return memory;
}

void Release(APTR memory, BlockKind kind, const char* freeingCall, const ULONG* expectedSize) {
    if (!memory) return;
    Block block = Table().Take(memory, kind, freeingCall);
    if (expectedSize && *expectedSize != block.size) {
        SystemFatal("%s(%p, %u): the block is %u bytes long", freeingCall, memory, unsigned{*expectedSize},
                    unsigned{block.size});
    }
    ::operator delete (block.host, std::align_val_t{block.alignment});
}

bool IsPowerOfTwo(ULONG value) { return value != 0 && (value & (value - 1)) == 0; }

Fill FillFor(ULONG requirements) { return (requirements & MEMF_CLEAR) ? Fill::Value : Fill::Junk; }

}  // namespace

void SystemFatal(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("exec: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::abort();
}

APTR AllocSystemMemory(ULONG byteSize, ULONG alignment) {
    Placement placement;
    if (alignment) placement.alignment = alignment;
    APTR memory = Allocate(byteSize, placement, Fill::Value, 0, BlockKind::System);
    if (!memory) SystemFatal("out of memory for a system record of %u bytes", unsigned{byteSize});
    return memory;
}

APTR AllocMemForOwner(ULONG byteSize, ULONG alignment) {
    Placement placement;
    if (alignment) placement.alignment = alignment;
    APTR memory = Allocate(byteSize, placement, Fill::Value, 0, BlockKind::Mem);
    if (!memory) SystemFatal("out of memory for a block of %u bytes", unsigned{byteSize});
    return memory;
}

void FreeSystemMemory(APTR memory, ULONG byteSize) {
    Release(memory, BlockKind::System, "FreeSystemMemory", &byteSize);
}

APTR AllocMem(ULONG byteSize, ULONG requirements) {
    HoldOffForbid();
    if (byteSize == 0 || faults::ShouldFailAllocation()) return nullptr;
    return Allocate(byteSize, Placement{}, FillFor(requirements), 0, BlockKind::Mem);
}

void FreeMem(APTR memory, ULONG byteSize) {
    HoldOffForbid();
    Release(memory, BlockKind::Mem, "FreeMem", &byteSize);
}

APTR AllocMemAligned(ULONG byteSize, ULONG requirements, ULONG alignment, ULONG offset) {
    HoldOffForbid();
    if (!IsPowerOfTwo(alignment))
        SystemFatal("AllocMemAligned: alignment %u is not a power of two", unsigned{alignment});
    if (byteSize == 0 || faults::ShouldFailAllocation()) return nullptr;
    return Allocate(byteSize, Placement{alignment, offset}, FillFor(requirements), 0, BlockKind::Mem);
}

APTR AllocVec(ULONG byteSize, ULONG requirements) {
    HoldOffForbid();
    if (byteSize == 0 || faults::ShouldFailAllocation()) return nullptr;
    return Allocate(byteSize, Placement{}, FillFor(requirements), 0, BlockKind::Vec);
}

APTR AllocVecTags(ULONG byteSize, const TagItem* tags) {
    HoldOffForbid();
    ULONG requirements = static_cast<ULONG>(utility::GetTagData(AVT_Type, MEMF_ANY, tags));
    Placement placement;
    placement.alignment = static_cast<std::size_t>(utility::GetTagData(AVT_Alignment, kDefaultAlignment, tags));
    if (!IsPowerOfTwo(static_cast<ULONG>(placement.alignment))) {
        SystemFatal("AllocVecTags: AVT_Alignment %zu is not a power of two", placement.alignment);
    }
    Fill fill = FillFor(requirements);
    UBYTE value = 0;
    if (const TagItem* clear = utility::FindTagItem(AVT_ClearWithValue, tags)) {
        fill = Fill::Value;
        value = static_cast<UBYTE>(clear->ti_Data);
    }
    if (byteSize == 0 || faults::ShouldFailAllocation()) return nullptr;
    return Allocate(byteSize, placement, fill, value, BlockKind::Vec);
}

void FreeVec(APTR memory) {
    HoldOffForbid();
    Release(memory, BlockKind::Vec, "FreeVec", nullptr);
}

void CopyMem(CONST_APTR source, APTR destination, ULONG size) {
    if (size) std::memmove(destination, source, size);
}

std::uint64_t BytesInUse() { return Table().BytesInUse(); }

}  // namespace exec
