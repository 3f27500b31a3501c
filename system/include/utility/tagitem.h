/* Tag lists: the (tag, value) pairs that system calls take their options in. */
#pragma once

#include <exec/types.h>

typedef ULONG Tag;

SYSTEM_RECORDS_BEGIN
/* ti_Data is pointer-wide so that a tag can carry an address on any host; on
 * the 32-bit build the record is 8 bytes as usual. */
struct TagItem {
    Tag ti_Tag;
    uintptr_t ti_Data;
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(TagItem, 8);

#define TAG_END 0u
#define TAG_DONE TAG_END
#define TAG_IGNORE 1u
#define TAG_MORE 2u
#define TAG_SKIP 3u
#define TAG_USER 0x80000000u
