// Libraries made from tags with interfaces (the AmigaOS 4 way): creation,
// the manager interface behind OpenLibrary/CloseLibrary/RemLibrary, the
// main interface's layout, the 68k jump table; and the system's own
// libraries.
#include "system/dos/DosInterface.h"
#include "system/exec/EmuTrap.h"
#include "system/exec/ExecInterface.h"
#include "system/exec/JumpTable.h"
#include "system/utility/UtilityInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

// Builds a small library from static tag lists and drives it through exec's creation, opening,
// interface and 68k calls, then checks the system's built-in libraries. The Resident points at the
// creation tags, which lead to the init function, the vector tables of two interfaces and the 68k
// traps. Install hands the Resident to InitResident; the tests then call exec, which calls back
// into Open, Close and Expunge here. Those three keep the open count and the delayed expunge flag,
// so their order decides when the base is freed. The fixture clears the refusal flag and armed
// faults and compares memory in use with a baseline.
constexpr BPTR kSegList = 0x1234;
constexpr UWORD kVersion = 10;
constexpr ULONG kHighestVersionOpened = 7;  // the library's own limit

// LibNode has to stay first, because code here casts between Library and TestBase pointers. The
// fields behind it get their room from CLT_DataSize in createTags, which passes the size of this
// whole struct.
struct TestBase {
    Library LibNode;
    BPTR SegList;
    ExecIFace* IExec;
    ULONG Opens;  // calls of the manager's Open, accepted or not
};

// The function pointers must keep the order of mainVectors. Expunge and Clone match the two
// nullptr entries there, which puts Add at place 4 and Base at place 5, counted from zero.
struct TestIFace {
    InterfaceData Data;
    ULONG (*Obtain)(TestIFace* self);
    ULONG (*Release)(TestIFace* self);
    void (*Expunge)(TestIFace* self);
    Interface* (*Clone)(TestIFace* self);
    LONG (*Add)(TestIFace* self, LONG a, LONG b);
    Library* (*Base)(TestIFace* self);
};

// Works for both interfaces, since Data comes first in them and its LibBase points at the Library
// that begins the TestBase.
TestBase* BaseOf(Interface* self) { return reinterpret_cast<TestBase*>(self->Data.LibBase); }

// Makes TestInit fail while true. SetUp sets it back to false, so a test may leave it set.
std::atomic<bool> refuseInit{false};

// Reached through CLT_InitFunc during InitResident. Its result decides the outcome of Install: the
// library on success, null when creation is refused.
Library* TestInit(Library* library, BPTR segList, ExecIFace* iexec) {
    auto* base = reinterpret_cast<TestBase*>(library);
    if (refuseInit) {
        // The unfinished base is given back before returning null. The iexec argument is used
        // because base->IExec is not filled in yet at this point.
        iexec->DeleteLibrary(iexec, library);
        return nullptr;
    }
    library->lib_Node.ln_Type = NT_LIBRARY;
    library->lib_Node.ln_Name = const_cast<char*>("test.library");
    library->lib_Version = kVersion;
    // Expunge needs both values much later: the segment list as its result and the interface to
    // unlink and free the base.
    base->SegList = segList;
    base->IExec = iexec;
    return library;
}

// Both counting functions return the count after the change. Reaching zero frees nothing, so the
// tests can still read RefCount after the last drop.
ULONG Obtain(Interface* self) { return ++self->Data.RefCount; }
ULONG Release(Interface* self) { return --self->Data.RefCount; }

Library* Open(Interface* self, ULONG version) {
    TestBase* base = BaseOf(self);
    // Counted before the version check, so a refused call shows up here too. Asking for version 8
    // raises Opens but leaves lib_OpenCnt alone.
    ++base->Opens;
    if (version > kHighestVersionOpened) return nullptr;
    // A new open cancels a delayed expunge. With the flag left set, the next close down to zero
    // would remove the library.
    base->LibNode.lib_Flags &= ~LIBF_DELEXP;
    ++base->LibNode.lib_OpenCnt;
    return &base->LibNode;
}

// Removes the library only when nobody has it open. Otherwise it sets LIBF_DELEXP and returns 0,
// and the Close that brings the count to zero calls it again.
BPTR Expunge(Interface* self) {
    TestBase* base = BaseOf(self);
    if (base->LibNode.lib_OpenCnt != 0) {
        base->LibNode.lib_Flags |= LIBF_DELEXP;
        return 0;
    }
    // Copied out first because DeleteLibrary frees the memory base points to, while the segment
    // list must still be returned afterwards.
    const BPTR segList = base->SegList;
    ExecIFace* iexec = base->IExec;
    // The node lies inside the base, so it is unlinked before the memory goes; otherwise the
    // system's list would lead into freed memory.
    iexec->Remove(iexec, &base->LibNode.lib_Node);
    iexec->DeleteLibrary(iexec, &base->LibNode);
    return segList;
}

// Each call must match one successful Open. The result is 0 unless this close sets off a delayed
// expunge; then it is the segment list, and base must not be touched any more.
BPTR Close(Interface* self) {
    TestBase* base = BaseOf(self);
    --base->LibNode.lib_OpenCnt;
    if (base->LibNode.lib_OpenCnt == 0 && (base->LibNode.lib_Flags & LIBF_DELEXP)) return Expunge(self);
    return 0;
}

LONG Add(TestIFace*, LONG a, LONG b) { return a + b; }
Library* Base(TestIFace* self) { return self->Data.LibBase; }

// 68k routines: Open as the library's 68k Open vector does, and Add from A0, A1.
ULONG Open68k(EmulHandle* registers) {
    // A6 holds the library base as a guest address, so it is converted to a host pointer here and
    // the result is converted back for the caller.
    auto* library = exec::HostPointer<Library>(registers->An[6]);
    // Version 0 is never above kHighestVersionOpened, so the limit in Open cannot refuse this
    // call. Open expects the manager interface, hence the lookup by name.
    return exec::GuestAddress(Open(exec::FindLibraryInterface(library, "__library"), 0));
}
ULONG Add68k(EmulHandle* registers) { return registers->An[0] + registers->An[1]; }

template <typename Function> APTR Vector(Function* function) { return reinterpret_cast<APTR>(function); }
// Ends a vector table. A nullptr could not do that, because it marks an empty place in the middle
// of a table.
const APTR kEnd = reinterpret_cast<APTR>(VECTOR_LIST_END);

// Methods are found by place, so the nullptr entries must stay: they keep Open, Close and Expunge
// at places 4, 5 and 6.
const APTR managerVectors[] = {Vector(Obtain), Vector(Release), nullptr, nullptr, Vector(Open),
                               Vector(Close),  Vector(Expunge), nullptr, kEnd};
const APTR mainVectors[] = {Vector(Obtain), Vector(Release), nullptr, nullptr, Vector(Add), Vector(Base), kEnd};
const TagItem managerTags[] = {{MIT_Name, reinterpret_cast<std::uintptr_t>("__library")},
                               {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(managerVectors)},
                               {MIT_Version, 1},
                               {TAG_END, 0}};
// Version 2 is what GetInterface compares with: asking for 1 or 2 succeeds, asking for 3 fails.
const TagItem mainTags[] = {{MIT_Name, reinterpret_cast<std::uintptr_t>("main")},
                            {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(mainVectors)},
                            {MIT_Version, 2},
                            {TAG_END, 0}};
const TagItem* const interfaces[] = {managerTags, mainTags, nullptr};

const EmuTrap openTrap{TRAPINST, TRAPTYPE, Open68k, 0};
const EmuTrap addTrap{TRAPINST, TRAPTYPE, Add68k, 0};
// The entries lie below the base, 6 bytes apart. The first is called at offset -6 and the fifth,
// addTrap, at -30, so moving addTrap changes the offset the 68k test has to use.
const APTR vectors68k[] = {const_cast<EmuTrap*>(&openTrap), const_cast<EmuTrap*>(&openTrap),
                           const_cast<EmuTrap*>(&openTrap), const_cast<EmuTrap*>(&openTrap),
                           const_cast<EmuTrap*>(&addTrap),  kEnd};

const TagItem createTags[] = {{CLT_DataSize, sizeof(TestBase)},
                              {CLT_InitFunc, reinterpret_cast<std::uintptr_t>(TestInit)},
                              {CLT_Interfaces, reinterpret_cast<std::uintptr_t>(interfaces)},
                              {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(vectors68k)},
                              {TAG_END, 0}};

// The structure marks itself by pointing at its own start and just past its end. With RTF_AUTOINIT
// set, rt_Init holds creation data, here createTags, and not a function to call.
const Resident resident = {
    .rt_MatchWord = RTC_MATCHWORD,
    .rt_MatchTag = const_cast<Resident*>(&resident),
    .rt_EndSkip = const_cast<Resident*>(&resident + 1),
    .rt_Flags = RTF_AUTOINIT | RTF_NATIVE,
    .rt_Version = kVersion,
    .rt_Type = NT_LIBRARY,
    .rt_Pri = 0,
    .rt_Name = const_cast<char*>("test.library"),
    .rt_IdString = const_cast<char*>("test.library 10.0"),
    .rt_Init = const_cast<TagItem*>(createTags),
    .rt_Revision = 0,
    .rt_Tags = nullptr,
};

class TagLibraries : public testing::Test {
protected:
    void SetUp() override {
        refuseInit = false;
        // Taken before Install, so whatever creation allocates counts against the test until the
        // library is expunged.
        baseline = exec::BytesInUse();
    }
    void TearDown() override {
        exec::faults::Reset();
        // Lets a test end with the library still installed or open. The opens are closed first,
        // because Expunge with a count above zero only sets the flag and the library would stay.
        if (Library* left = exec::FindLibrary("test.library")) {
            while (left->lib_OpenCnt) exec::CloseLibrary(left);
            exec::RemLibrary(left);
        }
        EXPECT_EQ(exec::FindLibrary("test.library"), nullptr);
        EXPECT_EQ(exec::BytesInUse(), baseline) << "the library was not freed whole";
    }

    // The segment list given here passes through TestInit into the base and comes back out of
    // Expunge, which lets a test recognise it in RemLibrary's result. Returns null when init
    // refuses.
    TestBase* Install() { return reinterpret_cast<TestBase*>(exec::InitResident(&resident, kSegList)); }

    std::uint64_t baseline = 0;
};

TEST_F(TagLibraries, CreationBuildsTheBaseTheInterfacesAndCallsInit) {
    TestBase* base = Install();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->LibNode.lib_PosSize, sizeof(TestBase));
    // Only a lower bound: the five entries of vectors68k must fit, and exec may reserve more below
    // the base.
    EXPECT_GE(base->LibNode.lib_NegSize, 5 * LIB_VECTSIZE);
    EXPECT_EQ(base->SegList, kSegList);
    EXPECT_EQ(base->IExec, exec::IExec());
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 0);
    EXPECT_EQ(exec::FindLibrary("test.library"), &base->LibNode);
    EXPECT_EQ(exec::FindResident("test.library"), &resident);

    auto* main = reinterpret_cast<TestIFace*>(exec::FindLibraryInterface(&base->LibNode, "main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Data.LibBase, &base->LibNode);
    EXPECT_EQ(main->Data.Version, 2u);
    EXPECT_EQ(main->Add(main, 2, 3), 5);
    EXPECT_EQ(main->Base(main), &base->LibNode);
    EXPECT_EQ(main->Expunge, nullptr) << "empty places stay empty";
    // Method 4 sits at INTERFACE_METHODS_OFFSET + 4 pointers (byte 76 on 32-bit).
    APTR slot4;
    // Reads the pointer at its raw byte offset, so the check covers the memory layout itself and
    // not just the TestIFace declaration used above.
    std::memcpy(&slot4, reinterpret_cast<UBYTE*>(main) + INTERFACE_METHODS_OFFSET + 4 * sizeof(APTR), sizeof slot4);
    EXPECT_EQ(slot4, Vector(Add));
    EXPECT_NE(exec::FindLibraryInterface(&base->LibNode, "__library"), nullptr);
    EXPECT_EQ(exec::FindLibraryInterface(&base->LibNode, "other"), nullptr);
}

TEST_F(TagLibraries, OpenAndCloseGoThroughTheManagerInterface) {
    TestBase* base = Install();
    ASSERT_NE(base, nullptr);
    // Version 7 is the edge case, as the library's Open refuses only what lies above its limit.
    EXPECT_EQ(exec::OpenLibrary("test.library", 7), &base->LibNode);
    EXPECT_EQ(exec::OpenLibrary("test.library", 0), &base->LibNode);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(base->Opens, 2u);

    // lib_Version 10 allows version 8, but the library's Open refuses it.
    EXPECT_EQ(exec::OpenLibrary("test.library", 8), nullptr);
    EXPECT_EQ(base->Opens, 3u);
    // Above lib_Version the library is not even asked.
    EXPECT_EQ(exec::OpenLibrary("test.library", 11), nullptr);
    EXPECT_EQ(base->Opens, 3u);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(exec::OpenLibrary("missing.library", 0), nullptr);

    // No expunge is pending, so closing down to zero leaves the library installed and base may
    // still be read.
    exec::CloseLibrary(&base->LibNode);
    exec::CloseLibrary(&base->LibNode);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 0);
    exec::CloseLibrary(nullptr);
}

TEST_F(TagLibraries, ExpungeWaitsForTheLastCloseAndThenTheLibraryIsGone) {
    TestBase* base = Install();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(exec::OpenLibrary("test.library", 1), &base->LibNode);
    EXPECT_EQ(exec::RemLibrary(&base->LibNode), 0u) << "open, so it stays";
    EXPECT_TRUE(base->LibNode.lib_Flags & LIBF_DELEXP);
    EXPECT_EQ(exec::FindLibrary("test.library"), &base->LibNode);
    exec::CloseLibrary(&base->LibNode);  // the library expunges itself here
    EXPECT_EQ(exec::FindLibrary("test.library"), nullptr);

    // The first base is freed by now, so a new one is made. It is never opened, so RemLibrary
    // expunges it at once and returns the segment list.
    base = Install();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(exec::RemLibrary(&base->LibNode), kSegList);
}

TEST_F(TagLibraries, AFailingInitLeavesNothingBehind) {
    refuseInit = true;
    // There is no base to inspect after a refusal. That its memory was returned shows in
    // TearDown's comparison with the baseline.
    EXPECT_EQ(Install(), nullptr);
    EXPECT_EQ(exec::FindLibrary("test.library"), nullptr);
}

TEST_F(TagLibraries, InterfacesAreCountedThroughObtainAndRelease) {
    TestBase* base = Install();
    ASSERT_NE(base, nullptr);
    Interface* main = exec::GetInterface(&base->LibNode, "main", 2, nullptr);
    ASSERT_NE(main, nullptr);
    // The version asked for is a minimum, so 1 yields the same version 2 interface. Each success
    // adds a reference and the failures below add none, which is why two drops lead back to zero.
    EXPECT_EQ(exec::GetInterface(&base->LibNode, "main", 1, nullptr), main);
    EXPECT_EQ(main->Data.RefCount, 2u);
    EXPECT_EQ(exec::GetInterface(&base->LibNode, "main", 3, nullptr), nullptr) << "too new";
    EXPECT_EQ(exec::GetInterface(&base->LibNode, "other", 1, nullptr), nullptr);
    EXPECT_EQ(exec::GetInterface(nullptr, "main", 1, nullptr), nullptr);
    exec::DropInterface(main);
    exec::DropInterface(main);
    EXPECT_EQ(main->Data.RefCount, 0u);
    exec::DropInterface(nullptr);
}

TEST_F(TagLibraries, The68kJumpTableLeadsToTheTrapRoutines) {
    TestBase* base = Install();
    ASSERT_NE(base, nullptr);
    // The 68k Open opens whatever version the caller put in D0.
    EmulHandle registers{};
    registers.Dn[0] = 99;
    // An[6] is left zero here, so Open68k depends on Call68kVector to supply the library's address
    // in it.
    EXPECT_EQ(exec::HostPointer<Library>(exec::Call68kVector(&base->LibNode, -6, registers)), &base->LibNode);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 1);
    registers.An[0] = 40;
    registers.An[1] = 2;
    EXPECT_EQ(exec::Call68kVector(&base->LibNode, -30, registers), 42u);
    // The 68k open raised the same lib_OpenCnt as a native one, so an ordinary close balances it.
    exec::CloseLibrary(&base->LibNode);
}

TEST_F(TagLibraries, OpenLibraryFailsOnPurposeFromTheVersionAsked) {
    TestBase* base = Install();
    ASSERT_NE(base, nullptr);
    // Arms the failure for version 5 and above: the request for 4 gets through and the one for 5
    // returns null.
    exec::faults::FailOpenLibrary("test.library", 5);
    Library* opened = exec::OpenLibrary("test.library", 4);
    EXPECT_EQ(opened, &base->LibNode);
    EXPECT_EQ(exec::OpenLibrary("test.library", 5), nullptr);
    EXPECT_EQ(base->Opens, 1u) << "an injected failure never reaches the library";
    exec::CloseLibrary(opened);

    // Without a version even a request for 0 fails. The Reset in TearDown lifts this again, which
    // the later tests that open utility.library need.
    exec::faults::FailOpenLibrary("utility.library");
    EXPECT_EQ(exec::OpenLibrary("utility.library", 0), nullptr);
}

TEST(SystemLibraries, DosUtilityAndExecAreThereFromTheStart) {
    for (const char* name : {"dos.library", "utility.library"}) {
        SCOPED_TRACE(name);
        Library* library = exec::OpenLibrary(name, 52);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->lib_Version, 53);
        EXPECT_EQ(exec::OpenLibrary(name, 54), nullptr);
        Interface* main = exec::GetInterface(library, "main", 1, nullptr);
        ASSERT_NE(main, nullptr);
        // A count of exactly 1 holds only if nobody else keeps a reference to this interface, so
        // each test has to drop what it gets.
        EXPECT_EQ(main->Data.RefCount, 1u);
        EXPECT_EQ(exec::GetInterface(library, "main", 2, nullptr), nullptr);
        exec::DropInterface(main);
        EXPECT_EQ(main->Data.RefCount, 0u);
        exec::CloseLibrary(library);
        EXPECT_EQ(exec::RemLibrary(library), 0u) << "the system's libraries stay";
    }
    Library* execLibrary = exec::FindLibrary("exec.library");
    EXPECT_EQ(execLibrary, &exec::SysBase()->LibNode);
    EXPECT_EQ(exec::FindLibraryInterface(execLibrary, "main"), reinterpret_cast<Interface*>(exec::IExec()));
}

TEST(SystemLibraries, ExecReportsItsVersionAndTestsMayChangeIt) {
    EXPECT_EQ(exec::SysBase()->LibNode.lib_Version, 53);
    exec::SetExecVersion(50);
    EXPECT_EQ(exec::SysBase()->LibNode.lib_Version, 50);
    // Zero restores the default version, so tests that run later see 53 again.
    exec::SetExecVersion(0);
    EXPECT_EQ(exec::SysBase()->LibNode.lib_Version, 53);
}

// Atomic because the started process writes it while the test belongs to another task.
std::atomic<int> processRan{0};
LONG CountRun(STRPTR, LONG, ExecBase*) {
    ++processRan;
    return RETURN_OK;
}

TEST(SystemLibraries, DosInterfaceOpensNilStreamsAndStartsProcesses) {
    Library* dosLibrary = exec::OpenLibrary("dos.library", 52);
    auto* dos = reinterpret_cast<DOSIFace*>(exec::GetInterface(dosLibrary, "main", 1, nullptr));
    ASSERT_NE(dos, nullptr);

    // Streams are counted relative to this value, so any that were open beforehand do not disturb
    // the checks.
    const unsigned streamsBefore = dos::OpenStreams();
    const BPTR input = dos->Open(dos, "NIL:", MODE_OLDFILE);
    // The lower-case name must work as well, since device names ignore case.
    const BPTR output = dos->Open(dos, "nil:", MODE_NEWFILE);
    EXPECT_NE(input, 0u);
    EXPECT_NE(output, 0u);
    EXPECT_NE(input, output);
    EXPECT_EQ(dos->Open(dos, "RAM:file", MODE_NEWFILE), 0u) << "the stand-in has no files";
    EXPECT_EQ(dos::OpenStreams(), streamsBefore + 2);
    EXPECT_EQ(dos->Close(dos, input), DOSTRUE);
    EXPECT_EQ(dos->Close(dos, output), DOSTRUE);
    EXPECT_EQ(dos->Close(dos, 0), DOSTRUE);
    EXPECT_EQ(dos::OpenStreams(), streamsBefore);

    const TagItem tags[] = {{NP_Entry, reinterpret_cast<std::uintptr_t>(CountRun)},
                            {NP_Name, reinterpret_cast<std::uintptr_t>("counting")},
                            {TAG_END, 0}};
    EXPECT_NE(dos->CreateNewProc(dos, tags), nullptr);
    // The counter may be read only after this wait; before it the process may not have run yet.
    dos::WaitForAllProcesses();
    EXPECT_EQ(processRan, 1);

    exec::DropInterface(reinterpret_cast<Interface*>(dos));
    exec::CloseLibrary(dosLibrary);
}

}  // namespace
