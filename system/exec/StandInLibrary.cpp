#include "system/exec/StandInLibrary.h"

#include "system/exec/JumpTable.h"

#include <vector>

namespace exec {
namespace {

ULONG Obtain(Interface* self) { return ++self->Data.RefCount; }
ULONG Release(Interface* self) { return --self->Data.RefCount; }

Library* Open(Interface* self, ULONG) {
    Library* base = self->Data.LibBase;
    ++base->lib_OpenCnt;
    return base;
}

BPTR Close(Interface* self) {
    --self->Data.LibBase->lib_OpenCnt;
    return 0;
}

// The system's libraries stay for the life of the program.
BPTR Expunge(Interface*) { return 0; }

template <typename Function> APTR Method(Function* function) { return reinterpret_cast<APTR>(function); }

// Made on first use: the system's libraries are made before main, when the
// statics of this file may not be ready yet.
const APTR* ManagerMethods() {
    static const APTR methods[] = {
        Method(Obtain),  Method(Release), nullptr,
        nullptr,         Method(Open),    Method(Close),
        Method(Expunge), nullptr,         reinterpret_cast<APTR>(VECTOR_LIST_END),
    };
    return methods;
}

}  // namespace

Library* MakeStandInLibrary(const char* name, UWORD version, const APTR* mainMethods) {
    // Interface methods as the interface records declare them: the four
    // methods every interface has, then the library's own.
    std::vector<APTR> mainVectors = {Method(Obtain), Method(Release), nullptr, nullptr};
    for (unsigned i = 0; !IsVectorListEnd(mainMethods[i]); ++i) mainVectors.push_back(mainMethods[i]);
    mainVectors.push_back(reinterpret_cast<APTR>(VECTOR_LIST_END));

    const TagItem managerTags[] = {
        {MIT_Name, reinterpret_cast<std::uintptr_t>("__library")},
        {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(ManagerMethods())},
        {MIT_Version, 1},
        {TAG_END, 0},
    };
    const TagItem mainTags[] = {
        {MIT_Name, reinterpret_cast<std::uintptr_t>("main")},
        {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(mainVectors.data())},
        {MIT_Version, 1},
        {TAG_END, 0},
    };
    const TagItem* const interfaces[] = {managerTags, mainTags, nullptr};
    const TagItem tags[] = {
        {CLT_DataSize, sizeof(Library)},
        {CLT_Interfaces, reinterpret_cast<std::uintptr_t>(interfaces)},
        {TAG_END, 0},
    };
    Library* library = CreateLibrary(tags, 0);
    library->lib_Node.ln_Type = NT_LIBRARY;
    library->lib_Node.ln_Name = const_cast<char*>(name);
    library->lib_Version = version;
    library->lib_Flags = LIBF_SUMUSED | LIBF_CHANGED;
    return library;
}

}  // namespace exec
