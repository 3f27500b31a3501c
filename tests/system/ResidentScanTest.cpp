// OpenLibrary of a library that is not on the system's list finds the
// resident module the program carries in its own image, initialises it and
// opens it, as exec loads a library it does not have yet.
#include "system/exec/ExecInterface.h"
#include "system/exec/Memory.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kName = "carried.library";
constexpr UWORD kVersion = 3;

struct CarriedBase {
    Library LibNode;
    BPTR SegList;
    ExecIFace* IExec;
    ULONG Inits;
};

ULONG inits = 0;  // every initialisation of the module, over the whole program

Library* CarriedInit(Library* library, BPTR segList, ExecIFace* iexec) {
    auto* base = reinterpret_cast<CarriedBase*>(library);
    library->lib_Node.ln_Type = NT_LIBRARY;
    library->lib_Node.ln_Name = const_cast<char*>(kName);
    library->lib_Version = kVersion;
    base->SegList = segList;
    base->IExec = iexec;
    base->Inits = ++inits;
    return library;
}

CarriedBase* BaseOf(Interface* self) { return reinterpret_cast<CarriedBase*>(self->Data.LibBase); }
ULONG Obtain(Interface* self) { return ++self->Data.RefCount; }
ULONG Release(Interface* self) { return --self->Data.RefCount; }

Library* Open(Interface* self, ULONG) {
    CarriedBase* base = BaseOf(self);
    ++base->LibNode.lib_OpenCnt;
    return &base->LibNode;
}

BPTR Expunge(Interface* self) {
    CarriedBase* base = BaseOf(self);
    if (base->LibNode.lib_OpenCnt != 0) return 0;
    const BPTR segList = base->SegList;
    ExecIFace* iexec = base->IExec;
    iexec->Remove(iexec, &base->LibNode.lib_Node);
    iexec->DeleteLibrary(iexec, &base->LibNode);
    return segList;
}

BPTR Close(Interface* self) {
    --BaseOf(self)->LibNode.lib_OpenCnt;
    return 0;
}

template <typename Function> APTR Vector(Function* function) { return reinterpret_cast<APTR>(function); }

const APTR managerVectors[] = {Vector(Obtain),  Vector(Release), nullptr,
                               nullptr,         Vector(Open),    Vector(Close),
                               Vector(Expunge), nullptr,         reinterpret_cast<APTR>(VECTOR_LIST_END)};
const TagItem managerTags[] = {{MIT_Name, reinterpret_cast<std::uintptr_t>("__library")},
                               {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(managerVectors)},
                               {MIT_Version, 1},
                               {TAG_END, 0}};
const TagItem* const interfaces[] = {managerTags, nullptr};
const TagItem createTags[] = {{CLT_DataSize, sizeof(CarriedBase)},
                              {CLT_InitFunc, reinterpret_cast<std::uintptr_t>(CarriedInit)},
                              {CLT_Interfaces, reinterpret_cast<std::uintptr_t>(interfaces)},
                              {TAG_END, 0}};

// Nothing in the program refers to the tag: the system finds it in memory.
[[maybe_unused]] const Resident carried = {
    .rt_MatchWord = RTC_MATCHWORD,
    .rt_MatchTag = const_cast<Resident*>(&carried),
    .rt_EndSkip = const_cast<Resident*>(&carried + 1),
    .rt_Flags = RTF_AUTOINIT | RTF_NATIVE,
    .rt_Version = kVersion,
    .rt_Type = NT_LIBRARY,
    .rt_Pri = 0,
    .rt_Name = const_cast<char*>(kName),
    .rt_IdString = const_cast<char*>("carried.library 3.0"),
    .rt_Init = const_cast<TagItem*>(createTags),
    .rt_Revision = 0,
    .rt_Tags = nullptr,
};

// A copy of a tag is no tag: its match tag points at the original.
Resident copied = carried;

TEST(ImageResidents, OpenLibraryLoadsTheModuleTheProgramCarries) {
    const std::uint64_t baseline = exec::BytesInUse();
    ASSERT_EQ(exec::FindLibrary(kName), nullptr);
    Library* opened = exec::OpenLibrary(kName, kVersion);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(exec::FindLibrary(kName), opened);
    EXPECT_EQ(exec::FindResident(kName), &carried) << "the tag is now on the resident list";
    auto* base = reinterpret_cast<CarriedBase*>(opened);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 1);
    EXPECT_NE(base->SegList, BPTR(0)) << "the system hands the library a segment list";

    // Open while loaded: the same library, not a second one.
    EXPECT_EQ(exec::OpenLibrary(kName, 0), opened);
    EXPECT_EQ(base->Inits, inits);
    exec::CloseLibrary(opened);
    exec::CloseLibrary(opened);
    const BPTR segList = base->SegList;
    EXPECT_EQ(exec::RemLibrary(opened), segList);
    EXPECT_EQ(exec::FindLibrary(kName), nullptr);
    EXPECT_EQ(exec::BytesInUse(), baseline);

    // Once expunged, the next open loads it afresh.
    const ULONG before = inits;
    opened = exec::OpenLibrary(kName, kVersion);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(inits, before + 1);
    exec::CloseLibrary(opened);
    EXPECT_EQ(exec::RemLibrary(opened), segList);
    EXPECT_EQ(exec::BytesInUse(), baseline);
}

TEST(ImageResidents, NoModuleNoLibrary) {
    struct Case {
        const char* name;
        ULONG version;
    };
    for (const Case c : {Case{"unknown.library", 0}, Case{kName, kVersion + 1}, Case{"carried", 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exec::OpenLibrary(c.name, c.version), nullptr);
        EXPECT_EQ(exec::FindLibrary(c.name), nullptr) << "a module too old or of another name is not loaded";
    }
    EXPECT_EQ(copied.rt_MatchTag, &carried);
}

}  // namespace
