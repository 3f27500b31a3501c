#include "frame/entries/morphos/LibraryEntries.h"

#include "platform/Platform.h"
#include "platform/Processor.h"
#include "player/convert/SwapSamples.h"

ExecBase* SysBase = nullptr;
Library* DOSBase = nullptr;

namespace {

inline constexpr UWORD kDosVersion = 36;
// Exec versions after this one can say whether the processor has AltiVec.
inline constexpr UWORD kLastExecWithoutAttributeQuery = 50;

void InitEmptyList(MinList* list) {
    list->mlh_Head = reinterpret_cast<MinNode*>(&list->mlh_Tail);
    list->mlh_Tail = nullptr;
    list->mlh_TailPred = reinterpret_cast<MinNode*>(&list->mlh_Head);
}

// A template so that builds without the field never compile the choice.
template <typename Base> void ChooseSwapSamples(Base* base) {
    if constexpr (kProfile.conversionFastPaths) {
        bool hasAltivec = false;
        if (SysBase->LibNode.lib_Version > kLastExecWithoutAttributeQuery) {
            hasAltivec = platform::SystemReportsAltivec();
        }
        base->SwapSamples = hasAltivec ? SwapSamplesVector : SwapSamplesScalar;
    }
}

TunavoxBase* BaseFromA6() { return platform::BaseFromRegisters(); }

}  // namespace

Library* LibInit(Library* libraryBase, BPTR segList, ExecBase* execBase) {
    auto* base = reinterpret_cast<TunavoxBase*>(libraryBase);
    SysBase = execBase;
    base->SegList = segList;
    base->PlayerSemaphore = &base->PlayerSemaphoreData;
    platform::InitSemaphore(base, base->PlayerSemaphore);
    base->PlayerList = &base->PlayerListData;
    InitEmptyList(base->PlayerList);
    ChooseSwapSamples(base);

    DOSBase = platform::OpenLibrary(base, "dos.library", kDosVersion);
    if (!DOSBase) {
        FreeBase(base);
        return nullptr;
    }
    return &base->LibNode;
}

ULONG LibOpen() {
    TunavoxBase* base = BaseFromA6();
    base->LibNode.lib_Flags &= ~LIBF_DELEXP;
    ++base->LibNode.lib_OpenCnt;
    return platform::GuestAddress(base);
}

ULONG LibClose() {
    TunavoxBase* base = BaseFromA6();
    --base->LibNode.lib_OpenCnt;
    if (base->LibNode.lib_Flags & LIBF_DELEXP) return ULONG(ExpungeBase(base));
    return 0;
}

ULONG LibExpunge() {
    TunavoxBase* base = BaseFromA6();
    base->LibNode.lib_Flags |= LIBF_DELEXP;
    return ULONG(ExpungeBase(base));
}

ULONG LibReserved() { return 0; }

BPTR ExpungeBase(TunavoxBase* base) {
    // A living player process runs the library's code, so it holds the
    // library in memory just as an opener does. LIBF_DELEXP stays set.
    if (base->LibNode.lib_OpenCnt != 0 || base->ProcessCount != 0) return 0;
    platform::Remove(base, &base->LibNode.lib_Node);
    const BPTR segList = base->SegList;
    FreeBase(base);
    if constexpr (!kProfile.freeBaseClosesDos) platform::CloseLibrary(base, DOSBase);
    return segList;
}

void FreeBase(TunavoxBase* base) {
    // Revision 52.6 closes dos.library here, with whatever DOSBase holds
    // (null after a failed open).
    if constexpr (kProfile.freeBaseClosesDos) platform::CloseLibrary(base, DOSBase);
    Library& library = base->LibNode;
    auto* block = reinterpret_cast<UBYTE*>(base) - library.lib_NegSize;
    platform::FreeMem(base, block, ULONG(library.lib_NegSize) + library.lib_PosSize);
}
