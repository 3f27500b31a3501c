// Tag-list walking and memory clearing.
#include "system/utility/Utility.h"

#include <cstring>

namespace utility {

// Reads tag lists through one walker: NextTagItem resolves the control tags and leaves the cursor
// just past the item it returns, or null at the end, so a further call gives null again.
// FindTagItem and GetTagData build on it.
const TagItem* NextTagItem(const TagItem** cursor) {
    const TagItem* item = *cursor;
    while (item) {
        switch (item->ti_Tag) {
        case TAG_END: *cursor = nullptr; return nullptr;
        case TAG_IGNORE: ++item; break;
        case TAG_MORE: item = reinterpret_cast<const TagItem*>(item->ti_Data); break;
        // The skip item itself counts too: ti_Data 2 moves on by 3 items.
        case TAG_SKIP: item += 1 + item->ti_Data; break;
        default: *cursor = item + 1; return item;
        }
    }
    *cursor = nullptr;
    return nullptr;
}

const TagItem* FindTagItem(Tag tag, const TagItem* tags) {
    const TagItem* cursor = tags;
    while (const TagItem* item = NextTagItem(&cursor)) {
        if (item->ti_Tag == tag) return item;
    }
    return nullptr;
}

std::uintptr_t GetTagData(Tag tag, std::uintptr_t defaultValue, const TagItem* tags) {
    const TagItem* item = FindTagItem(tag, tags);
    // A tag present with ti_Data 0 gives 0, not the default.
    return item ? item->ti_Data : defaultValue;
}

void ClearMem(APTR memory, ULONG size) {
    if (size) std::memset(memory, 0, size);
}

}  // namespace utility
