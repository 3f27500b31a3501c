/* utility.library's main interface, as AmigaOS 4 callers reach it. */
#pragma once

#include <exec/interfaces.h>
#include <utility/tagitem.h>

struct UtilityIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct UtilityIFace* Self);
    ULONG (*Release)(struct UtilityIFace* Self);
    void (*Expunge)(struct UtilityIFace* Self);
    struct Interface* (*Clone)(struct UtilityIFace* Self);
    void (*ClearMem)(struct UtilityIFace* Self, APTR memory, ULONG size);
    /* Null when the tag is absent, whereas GetTagData then returns defaultValue, so only this call
       tells a missing tag from one that holds the default. */
    struct TagItem* (*FindTagItem)(struct UtilityIFace* Self, Tag tag, const struct TagItem* tags);
    uintptr_t (*GetTagData)(struct UtilityIFace* Self, Tag tag, uintptr_t defaultValue, const struct TagItem* tags);
    /* Moves the caller's cursor on and returns null at the end; control tags such as TAG_SKIP are
       followed, not returned. */
    struct TagItem* (*NextTagItem)(struct UtilityIFace* Self, const struct TagItem** cursor);
};
