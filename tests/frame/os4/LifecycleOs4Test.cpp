// Creation, opening, closing and expunging of the AmigaOS 4 build.
#include "frame/os4/LibraryEntries.h"
#include "frame/os4/Vectors68k.h"
#include "support/LoadedLibrary.h"
#include "system/dos/DosInterface.h"
#include "system/exec/FaultInjection.h"
#include "system/utility/Utility.h"

namespace {

Interface* Manager(TunavoxBase* base) { return exec::FindLibraryInterface(&base->LibNode, "__library"); }

bool LibraryIsListed() { return exec::FindLibrary("tunavox.library") != nullptr; }

ULONG Call68k(int entry, TunavoxBase* base) {
    exec::EmulRegisters registers{};
    registers.a[6] = exec::GuestAddress(base);
    registers.d[0] = 99;   // whatever version a 68k caller left in a register
    return exec::CallEmuTrap(static_cast<const EmuTrap*>(VecTable68K[entry]), &registers);
}

class LifecycleOs4 : public ::testing::Test {
protected:
    void TearDown() override { exec::faults::Reset(); }
};

TEST_F(LifecycleOs4, OpenCountsVersion52AndRefusesVersion53) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = library.Base();

    EXPECT_EQ(LibOpen(Manager(base), 52), &base->LibNode);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(LibOpen(Manager(base), 53), nullptr);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(LibClose(Manager(base)), BPTR(0));
    EXPECT_EQ(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
}

TEST_F(LifecycleOs4, SixtyEightKOpenIgnoresTheVersionAndExpungeDoesNothing) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = library.Base();

    EXPECT_EQ(exec::HostAddress(Call68k(0, base)), base);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(Call68k(1, base), 0u);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 1);
    EXPECT_EQ(Call68k(2, base), 0u);
    EXPECT_EQ(Call68k(3, base), 0u);
    EXPECT_TRUE(LibraryIsListed());
    EXPECT_EQ(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
}

TEST_F(LifecycleOs4, ExpungeWhileOpenIsRefusedAndCloseDoesNotRetry) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = library.Base();

    EXPECT_EQ(LibExpunge(Manager(base)), BPTR(0));
    EXPECT_NE(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
    EXPECT_EQ(LibOpen(Manager(base), 0), &base->LibNode);
    EXPECT_EQ(LibClose(Manager(base)), BPTR(0));
    EXPECT_TRUE(LibraryIsListed());
}

TEST_F(LifecycleOs4, ExpungeReleasesEverythingAndReturnsTheSegmentList) {
    const auto memoryBefore = exec::BytesInUse();
    const UWORD dosOpensBefore = dos::DosLibrary()->lib_OpenCnt;
    const UWORD utilityOpensBefore = utility::UtilityLibrary()->lib_OpenCnt;

    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);
    EXPECT_EQ(base->SegList, kTestSegList);
    EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore + 1);
    EXPECT_TRUE(exec::IsListEmpty(base->PlayerList));

    EXPECT_EQ(LibExpunge(Manager(base)), kTestSegList);
    EXPECT_FALSE(LibraryIsListed());
    EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore);
    EXPECT_EQ(utility::UtilityLibrary()->lib_OpenCnt, utilityOpensBefore);
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

TEST_F(LifecycleOs4, InitWithoutUtility52ReleasesDosAndDeletesTheBase) {
    const auto memoryBefore = exec::BytesInUse();
    Library* dosLibrary = dos::DosLibrary();
    const UWORD dosOpensBefore = dosLibrary->lib_OpenCnt;
    Interface* dosMain = exec::GetInterface(dosLibrary, "main", 1, nullptr);
    const ULONG dosInterfaceRefsBefore = dosMain->Data.RefCount;

    exec::faults::FailOpenLibrary("utility.library", 52);
    EXPECT_EQ(exec::InitResident(&lib_res, kTestSegList), nullptr);

    EXPECT_FALSE(LibraryIsListed());
    EXPECT_EQ(dosLibrary->lib_OpenCnt, dosOpensBefore);
    EXPECT_EQ(dosMain->Data.RefCount, dosInterfaceRefsBefore);
    exec::DropInterface(dosMain);
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

// Whichever allocation of the set-up fails, creation returns null and
// leaves nothing behind; once none fails it succeeds.
TEST_F(LifecycleOs4, InitReleasesInReverseAfterAnyFailedAllocation) {
    const auto memoryBefore = exec::BytesInUse();
    const UWORD dosOpensBefore = dos::DosLibrary()->lib_OpenCnt;
    for (unsigned failing = 1;; ++failing) {
        exec::faults::FailAllocation(failing);
        Library* library = exec::InitResident(&lib_res, kTestSegList);
        exec::faults::Reset();
        if (library) {
            EXPECT_EQ(LibExpunge(Manager(reinterpret_cast<TunavoxBase*>(library))), kTestSegList);
            EXPECT_GT(failing, 1u);
            break;
        }
        EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore) << "allocation " << failing;
        EXPECT_EQ(exec::BytesInUse(), memoryBefore) << "allocation " << failing;
        ASSERT_LT(failing, 100u);
    }
}

}  // namespace
