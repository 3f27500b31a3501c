// The stand-in's utility.library: tag-list helpers and memory clearing.
#pragma once

#include "system/exec/Libraries.h"

namespace utility {

// The first item of that tag, following TAG_MORE and skipping TAG_IGNORE
// and TAG_SKIP, or null.
const TagItem* FindTagItem(Tag tag, const TagItem* tags);
std::uintptr_t GetTagData(Tag tag, std::uintptr_t defaultValue, const TagItem* tags);
// The next item of a tag list to act on, or null at the end.
const TagItem* NextTagItem(const TagItem** cursor);

void ClearMem(APTR memory, ULONG size);

// The stand-in's utility.library base, for OpenLibrary("utility.library").
Library* UtilityLibrary();

}  // namespace utility
