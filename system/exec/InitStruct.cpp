// InitStruct: the 8-bit offset form of the exec data-initialisation table
// (the encoding is described in Libraries.h).
#include "system/exec/Libraries.h"
#include "system/exec/SystemMemory.h"

#include <cstring>

namespace exec {
namespace {

constexpr UBYTE kFormMask = 0xC0;
constexpr UBYTE kSizeMask = 0x30;
constexpr UBYTE kCountMask = 0x0F;

std::size_t ItemSize(UBYTE command) {
    switch (command & kSizeMask) {
    case INITSTRUCT_LONG: return 4;
    case INITSTRUCT_WORD: return 2;
    case INITSTRUCT_BYTE: return 1;
    // The remaining size code means a host pointer, 8 bytes wide on a 64-bit host.
    default: return sizeof(APTR);
    }
}

}  // namespace

void InitStruct(const void* initTable, APTR memory, ULONG size) {
    auto* destination = static_cast<UBYTE*>(memory);
    // With size 0 nothing is cleared, so memory keeps whatever the table does not write.
    if (size) std::memset(destination, 0, size);
    const auto* table = static_cast<const UBYTE*>(initTable);
    std::size_t at = 0;
    while (const UBYTE command = table[at]) {
        if ((command & kFormMask) != INITSTRUCT_OFFSET8) {
            SystemFatal("InitStruct: command 0x%02x at table byte %zu is not of the 8-bit offset form",
                        unsigned{command}, at);
        }
        const std::size_t offset = table[at + 1];
        // The low four bits hold the count minus one: a word command with 3 there copies (3 + 1) *
        // 2 = 8 bytes.
        const std::size_t bytes = ItemSize(command) * ((command & kCountMask) + 1u);
        std::memcpy(destination + offset, table + at + 2, bytes);
        at += 2 + bytes;
        // Commands start at even table offsets: a single byte item at 0 ends at 3, so the next
        // command is read at 4.
        at += at & 1;
    }
}

}  // namespace exec
