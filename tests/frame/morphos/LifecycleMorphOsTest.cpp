// Creation, opening, closing and expunging of the MorphOS builds.
#include "frame/entries/Resident.h"
#include "frame/entries/morphos/LibraryEntries.h"
#include "support/LibraryBase.h"
#include "support/LoadedLibrary.h"
#include "system/dos/DosInterface.h"
#include "system/exec/Emulation.h"
#include "system/exec/FaultInjection.h"

namespace {

// Takes the MorphOS library through creation, opening, closing and expunging, and checks what each
// step leaves in the base, in exec's library list and in memory. Tests that must see the library
// go create it with InitResident and end it through LibExpunge or LibClose; the others use a
// LoadedLibrary, which holds an opening of its own. The entries are called through CallEntry,
// whose ULONG result stands for zero, a base address or a segment list, depending on the entry.
bool LibraryIsListed() { return exec::FindLibrary("tunavox.library") != nullptr; }

// Calls a function-table entry the way every caller does: base in A6.
ULONG CallEntry(ULONG (*entry)(), TunavoxBase* base) {
    // The entry has no C parameters and finds its base in the register. Registers hold guest
    // addresses, hence the conversion here and the HostAddress call wherever a returned base is
    // compared.
    EmulHandle registers{};
    registers.An[6] = exec::GuestAddress(base);
    return exec::CallWithRegisters(entry, registers);
}

class LifecycleMorphOs : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so injected faults and overrides do not reach
    // the next test.
    void TearDown() override {
        exec::faults::Reset();
        exec::ClearAltivecOverride();
        exec::SetExecVersion(0);
    }
};

// The open count is 1 when the expunge arrives, so it is refused with 0 and leaves LIBF_DELEXP
// set. The close brings the count to 0, finds the flag and expunges, which is why the segment list
// comes back from LibClose.
TEST_F(LifecycleMorphOs, CloseAfterRefusedExpungeExpunges) {
    const auto memoryBefore = exec::BytesInUse();
    const UWORD dosOpensBefore = dos::DosLibrary()->lib_OpenCnt;
    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);
    ASSERT_EQ(exec::HostAddress(CallEntry(LibOpen, base)), base);

    EXPECT_EQ(CallEntry(LibExpunge, base), 0u);
    EXPECT_NE(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
    EXPECT_TRUE(LibraryIsListed());

    EXPECT_EQ(BPTR(CallEntry(LibClose, base)), kTestSegList);
    EXPECT_FALSE(LibraryIsListed());
    EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore);
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

// Without a pending expunge the last close only counts down.
TEST_F(LifecycleMorphOs, LastCloseWithoutDelayedExpungeKeepsTheLibrary) {
    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);
    ASSERT_EQ(exec::HostAddress(CallEntry(LibOpen, base)), base);

    EXPECT_EQ(CallEntry(LibClose, base), 0u);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 0);
    EXPECT_EQ(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
    EXPECT_TRUE(LibraryIsListed());

    // Now that the count is 0 a direct expunge succeeds; it also removes the library this test
    // created.
    EXPECT_EQ(BPTR(CallEntry(LibExpunge, base)), kTestSegList);
    EXPECT_FALSE(LibraryIsListed());
}

// The count goes from the fixture's 1 to 2 and back to 1. Because the second open cleared the
// flag, the close has no pending expunge to carry out and returns 0.
TEST_F(LifecycleMorphOs, OpenAfterRefusedExpungeClearsTheFlag) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = TunavoxBaseOf(library.Base());

    EXPECT_EQ(CallEntry(LibExpunge, base), 0u);
    EXPECT_EQ(exec::HostAddress(CallEntry(LibOpen, base)), base);
    EXPECT_EQ(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(CallEntry(LibClose, base), 0u);
    EXPECT_TRUE(LibraryIsListed());
}

// The library is never opened here, so ProcessCount alone is what refuses the first expunge.
// Setting it back to 0 triggers nothing; a second LibExpunge call has to remove the library.
TEST_F(LifecycleMorphOs, LivingPlayerProcessHoldsTheLibrary) {
    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);

    base->ProcessCount = 1;  // as a running player process keeps it
    EXPECT_EQ(CallEntry(LibExpunge, base), 0u);
    EXPECT_TRUE(LibraryIsListed());
    EXPECT_NE(base->LibNode.lib_Flags & LIBF_DELEXP, 0);

    base->ProcessCount = 0;
    EXPECT_EQ(BPTR(CallEntry(LibExpunge, base)), kTestSegList);
    EXPECT_FALSE(LibraryIsListed());
}

TEST_F(LifecycleMorphOs, InitWithoutDosFreesTheBase) {
    const auto memoryBefore = exec::BytesInUse();
    exec::faults::FailOpenLibrary("dos.library");
    EXPECT_EQ(exec::InitResident(&lib_res, kTestSegList), nullptr);
    EXPECT_FALSE(LibraryIsListed());
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

// Whichever allocation of the creation fails, it returns null and leaves
// nothing behind: no memory, no opening of dos.library, no listed library;
// once none fails it succeeds.
TEST_F(LifecycleMorphOs, InitLeavesNothingAfterAnyFailedAllocation) {
    const auto memoryBefore = exec::BytesInUse();
    const UWORD dosOpensBefore = dos::DosLibrary()->lib_OpenCnt;
    // Fails the first allocation, then the second, and so on. If creation made four, rounds 1 to 4
    // would return null and round 5 would succeed with its failure still pending, which ends the
    // loop.
    for (unsigned failing = 1;; ++failing) {
        exec::faults::FailAllocation(failing);
        Library* library = exec::InitResident(&lib_res, kTestSegList);
        // Has to be read before Reset, which withdraws a failure that has not fired.
        const bool failureFired = !exec::faults::AllocationFailurePending();
        exec::faults::Reset();
        if (library) {
            EXPECT_FALSE(failureFired) << "creation succeeded although allocation " << failing << " failed";
            EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore + 1);
            EXPECT_EQ(BPTR(CallEntry(LibExpunge, reinterpret_cast<TunavoxBase*>(library))), kTestSegList);
            // Shows that at least one round really failed an allocation before creation succeeded.
            EXPECT_GT(failing, 1u);
            break;
        }
        EXPECT_FALSE(LibraryIsListed()) << "allocation " << failing;
        EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore) << "allocation " << failing;
        EXPECT_EQ(exec::BytesInUse(), memoryBefore) << "allocation " << failing;
        // Ends the loop if creation keeps failing for some other reason.
        ASSERT_LT(failing, 100u);
    }
    EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore);
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

TEST_F(LifecycleMorphOs, InitMakesAnEmptyListAndAnUsableSemaphore) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = TunavoxBaseOf(library.Base());
    EXPECT_EQ(base->PlayerSemaphore, &base->PlayerSemaphoreData);
    EXPECT_EQ(base->PlayerList, &base->PlayerListData);
    // An empty exec list has no null head: mlh_Head points at the mlh_Tail field, which is null,
    // and mlh_TailPred points back at mlh_Head.
    EXPECT_EQ(base->PlayerList->mlh_Head, reinterpret_cast<MinNode*>(&base->PlayerList->mlh_Tail));
    EXPECT_EQ(base->PlayerList->mlh_Tail, nullptr);
    EXPECT_EQ(base->PlayerList->mlh_TailPred, reinterpret_cast<MinNode*>(&base->PlayerList->mlh_Head));
    // Takes the semaphore shared and then exclusively, releasing it in between, so both kinds of
    // locking are tried on it.
    exec::ObtainSemaphoreShared(base->PlayerSemaphore);
    exec::ReleaseSemaphore(base->PlayerSemaphore);
    exec::ObtainSemaphore(base->PlayerSemaphore);
    exec::ReleaseSemaphore(base->PlayerSemaphore);
    EXPECT_EQ(base->ProcessCount, 0u);
}

}  // namespace
