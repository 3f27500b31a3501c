// The system's library list and resident list, and the calls that reach a
// library's own open, close and expunge routines. The library list is
// guarded by Forbid, as on exec: a library unlinks itself with Remove from
// its expunge routine, which the system calls under Forbid.
#include "system/dos/Dos.h"
#include "system/exec/ExecInterface.h"
#include "system/exec/JumpTable.h"
#include "system/exec/LibraryInterfaces.h"
#include "system/exec/ResidentScan.h"
#include "system/exec/SystemMemory.h"
#include "system/utility/Utility.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace exec {
namespace {

constexpr LONG kOpenVector = -6;
constexpr LONG kCloseVector = -12;
constexpr LONG kExpungeVector = -18;

class ForbidGuard {
public:
    ForbidGuard() { Forbid(); }
    ~ForbidGuard() { Permit(); }
    ForbidGuard(const ForbidGuard&) = delete;
    ForbidGuard& operator=(const ForbidGuard&) = delete;
};

// The library list starts with exec and the stand-in's own libraries.
struct LibraryList {
    List list;

    LibraryList() {
        NewList(&list);
        Enqueue(&list, &SysBase()->LibNode.lib_Node);
        Enqueue(&list, &dos::DosLibrary()->lib_Node);
        Enqueue(&list, &utility::UtilityLibrary()->lib_Node);
    }
};

List* Libraries() {
    static LibraryList* libraries = new LibraryList;  // never destroyed
    return &libraries->list;
}

// Made before main, so that the memory of the system's own libraries is
// part of every leak test's baseline.
[[maybe_unused]] const List* const librariesAtStart = Libraries();

struct ResidentList {
    std::mutex lock;
    std::vector<const Resident*> residents;
};

ResidentList& Residents() {
    static ResidentList* residents = new ResidentList;  // never destroyed
    return *residents;
}

using OpenMethod = Library* (*)(Interface* self, ULONG version);
using SegmentMethod = BPTR (*)(Interface* self);

Interface* Manager(Library* library) { return FindLibraryInterface(library, "__library"); }

template <typename Method> Method ManagerMethod(Library* library, unsigned slot) {
    Interface* manager = Manager(library);
    return manager ? reinterpret_cast<Method>(InterfaceMethod(manager, slot)) : nullptr;
}

Library* CallOpen(Library* library, ULONG version) {
    if (auto open = ManagerMethod<OpenMethod>(library, kSlotOpen)) return open(Manager(library), version);
    if (HasNativeVector(library, kOpenVector)) {
        EmulHandle registers{};
        registers.Dn[0] = version;
        return HostPointer<Library>(Call68kVector(library, kOpenVector, registers));
    }
    ++library->lib_OpenCnt;
    return library;
}

BPTR CallClose(Library* library) {
    if (auto close = ManagerMethod<SegmentMethod>(library, kSlotClose)) return close(Manager(library));
    if (HasNativeVector(library, kCloseVector)) return Call68kVector(library, kCloseVector);
    --library->lib_OpenCnt;
    return 0;
}

BPTR CallExpunge(Library* library) {
    if (auto expunge = ManagerMethod<SegmentMethod>(library, kSlotExpunge)) return expunge(Manager(library));
    if (HasNativeVector(library, kExpungeVector)) return Call68kVector(library, kExpungeVector);
    library->lib_Flags |= LIBF_DELEXP;
    return 0;
}

// A library not on the list is looked for among the resident modules of the
// program's image and initialised from its tag, as exec loads a library it
// does not have. Not under Forbid: the library's init may start tasks. One
// load at a time, so that two openers do not make two libraries; a library's
// init may itself open libraries.
void LoadFromImage(CONST_STRPTR name, ULONG version) {
    if (FindLibrary(name)) return;
    static std::recursive_mutex loading;
    std::lock_guard guard(loading);
    if (FindLibrary(name)) return;
    const Resident* resident = FindImageResident(name);
    if (!resident || resident->rt_Type != NT_LIBRARY || resident->rt_Version < version) return;
    // The image has no segment list; the tag's address stands for it.
    InitResident(resident, reinterpret_cast<BPTR>(resident));
}

}  // namespace

void AddLibrary(Library* library) {
    ForbidGuard forbid;
    Enqueue(Libraries(), &library->lib_Node);
}

Library* FindLibrary(CONST_STRPTR name) {
    ForbidGuard forbid;
    return reinterpret_cast<Library*>(FindName(Libraries(), name));
}

Library* OpenLibrary(CONST_STRPTR name, ULONG version) {
    if (!name || faults::ShouldFailOpenLibrary(name, version)) return nullptr;
    LoadFromImage(name, version);
    ForbidGuard forbid;
    auto* library = reinterpret_cast<Library*>(FindName(Libraries(), name));
    if (!library || library->lib_Version < version) return nullptr;
    return CallOpen(library, version);
}

void CloseLibrary(Library* library) {
    if (!library) return;
    ForbidGuard forbid;
    // A segment list back means the library has unlinked and freed itself.
    CallClose(library);
}

BPTR RemLibrary(Library* library) {
    if (!library) return 0;
    ForbidGuard forbid;
    return CallExpunge(library);
}

Library* InitResident(const Resident* resident, BPTR segList) {
    if (!resident || resident->rt_MatchWord != RTC_MATCHWORD || resident->rt_MatchTag != resident) {
        SystemFatal("InitResident(%p): not a resident tag", static_cast<const void*>(resident));
    }
    {
        std::lock_guard guard(Residents().lock);
        std::vector<const Resident*>& residents = Residents().residents;
        if (std::find(residents.begin(), residents.end(), resident) == residents.end()) residents.push_back(resident);
    }
    if (!(resident->rt_Flags & RTF_AUTOINIT)) return nullptr;
    Library* library = (resident->rt_Flags & RTF_PPC)
                           ? MakeLibraryFromAutoInit(resident, segList)
                           : CreateLibrary(static_cast<const TagItem*>(resident->rt_Init), segList);
    if (library && resident->rt_Type == NT_LIBRARY) AddLibrary(library);
    return library;
}

const Resident* FindResident(CONST_STRPTR name) {
    std::lock_guard guard(Residents().lock);
    for (const Resident* resident : Residents().residents) {
        if (resident->rt_Name && name && std::strcmp(resident->rt_Name, name) == 0) return resident;
    }
    return nullptr;
}

}  // namespace exec
