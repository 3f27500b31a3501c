#include "frame/entries/os4/LibraryEntries.h"

#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"
#include "platform/os4/Interfaces.h"
#include "player/PlayerRegistry.h"

namespace {

void SetIdentity(TunavoxBase* base) {
    Library& library = base->LibNode;
    library.lib_Node.ln_Type = NT_LIBRARY;
    library.lib_Node.ln_Pri = kProfile.nodePriority;
    library.lib_Node.ln_Name = const_cast<char*>(kLibraryName.data());
    library.lib_Flags = LIBF_SUMUSED | LIBF_CHANGED;
    library.lib_Version = kLibraryVersion;
    library.lib_Revision = kProfile.revision;
    library.lib_IdString = const_cast<char*>(kProfile.idString.data());
}

// Steps of set-up; each leaves what it obtained in the base for the release.
bool OpenSystemLibraries(TunavoxBase* base) {
    base->DOSBase = platform::OpenLibrary(base, "dos.library", kLibraryVersion);
    if (!base->DOSBase) return false;
    base->IDOS = reinterpret_cast<DOSIFace*>(platform::GetInterface(base, base->DOSBase, "main", 1));
    if (!base->IDOS) return false;
    base->UtilityBase = platform::OpenLibrary(base, "utility.library", kLibraryVersion);
    if (!base->UtilityBase) return false;
    base->IUtility = reinterpret_cast<UtilityIFace*>(platform::GetInterface(base, base->UtilityBase, "main", 1));
    return base->IUtility != nullptr;
}

bool MakePlayerRegistry(TunavoxBase* base) {
    base->PlayerSemaphore = static_cast<SignalSemaphore*>(platform::AllocSysObject(base, ASOT_SEMAPHORE, nullptr));
    if (!base->PlayerSemaphore) return false;
    const TagItem listTags[] = {{ASOLIST_Min, TRUE}, {TAG_END, 0}};
    base->PlayerList = static_cast<MinList*>(platform::AllocSysObject(base, ASOT_LIST, listTags));
    return base->PlayerList != nullptr;
}

// Releases in the reverse order of set-up. Every call accepts null, so this
// serves a set-up that stopped half way as well as the expunge.
void ReleaseBaseResources(TunavoxBase* base) {
    platform::FreeSysObject(base, ASOT_LIST, base->PlayerList);
    platform::FreeSysObject(base, ASOT_SEMAPHORE, base->PlayerSemaphore);
    platform::DropInterface(base, reinterpret_cast<Interface*>(base->IUtility));
    platform::CloseLibrary(base, base->UtilityBase);
    platform::DropInterface(base, reinterpret_cast<Interface*>(base->IDOS));
    platform::CloseLibrary(base, base->DOSBase);
}

}  // namespace

Library* LibInit(Library* libraryBase, BPTR segList, ExecIFace* iexec) {
    auto* base = reinterpret_cast<TunavoxBase*>(libraryBase);
    SetIdentity(base);
    base->IExec = iexec;
    base->SegList = segList;
    if (OpenSystemLibraries(base) && MakePlayerRegistry(base)) return &base->LibNode;

    // The base was never added to the system's list, so it is not unlinked.
    ReleaseBaseResources(base);
    platform::DeleteLibrary(base, &base->LibNode);
    return nullptr;
}

ULONG LibObtain(Interface* self) { return ++self->Data.RefCount; }
ULONG LibRelease(Interface* self) { return --self->Data.RefCount; }

Library* LibOpen(Interface* self, ULONG version) {
    TunavoxBase* base = BaseOf(self);
    if (version > kLibraryVersion) return nullptr;
    ++base->LibNode.lib_OpenCnt;
    return &base->LibNode;
}

BPTR LibClose(Interface* self) {
    --BaseOf(self)->LibNode.lib_OpenCnt;
    return 0;  // this build never expunges on close
}

BPTR LibExpunge(Interface* self) {
    TunavoxBase* base = BaseOf(self);
    if (base->LibNode.lib_OpenCnt != 0) {
        base->LibNode.lib_Flags |= LIBF_DELEXP;
        return 0;
    }
    const BPTR segList = base->SegList;
    // Nobody has the library open, so no API call can be using a player:
    // they are ended one after the other, from the head of the list,
    // without the player semaphore.
    while (MinNode* head = platform::GetHead(base, base->PlayerList)) KillPlayer(base, reinterpret_cast<Player*>(head));
    ReleaseBaseResources(base);
    platform::Remove(base, &base->LibNode.lib_Node);
    platform::DeleteLibrary(base, &base->LibNode);
    return segList;
}
