// utility.library's main interface, as AmigaOS 4 callers reach it.
#pragma once

#include "system/utility/Utility.h"

struct UtilityIFace {
    InterfaceData Data;
    ULONG (*Obtain)(UtilityIFace* self);
    ULONG (*Release)(UtilityIFace* self);
    void (*Expunge)(UtilityIFace* self);
    Interface* (*Clone)(UtilityIFace* self);
    void (*ClearMem)(UtilityIFace* self, APTR memory, ULONG size);
    TagItem* (*FindTagItem)(UtilityIFace* self, Tag tag, const TagItem* tags);
    std::uintptr_t (*GetTagData)(UtilityIFace* self, Tag tag, std::uintptr_t defaultValue, const TagItem* tags);
    TagItem* (*NextTagItem)(UtilityIFace* self, const TagItem** cursor);
};
