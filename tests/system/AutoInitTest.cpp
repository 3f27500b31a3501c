// Libraries from an auto-init table (the MorphOS way): one block with the
// vectors in front of the base, InitStruct data, and a function table whose
// entries read their arguments from the register file.
#include "system/exec/ExecInterface.h"
#include "system/exec/JumpTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

// Builds a small library by hand and takes it through its life: InitResident makes the base from
// the auto-init table, fills in the identity and hands the base to AutoInit, after which opens,
// closes and expunges run through the function table. The vector functions take no C arguments;
// they find the base in A6 and other values in the calling task's register file. The library frees
// its own block, on expunge or when its init refuses, and the fixture checks that the byte count
// returns to where it began. The last test runs InitStruct alone on a structure of its own.
constexpr BPTR kSegList = 0x4321;
constexpr int kA0 = 0, kA1 = 1, kA6 = 6;
const char kName[] = "auto.library";
const char kIdString[] = "auto.library 52.7 (6.1.2014)";

// The Library must stay the first member: the code casts freely between Library* and AutoBase*.
struct AutoBase {
    Library LibNode;
    BPTR SegList;
    // What D0 held at the latest open, kept so that a test can look at it afterwards.
    ULONG Seen;
};

// The data-initialisation table of the library's identity, as a byte
// stream: items follow their command and offset bytes directly.
#pragma pack(push, 2)
struct IdentityTable {
    // Packing to 2 bytes puts each value right behind its command and offset bytes: name starts at
    // byte 10, where natural alignment on a 64-bit host would move it to 16. The pad bytes keep
    // the next command on an even address.
    UBYTE typeCommand, typeOffset, type, pad0;
    UBYTE priorityCommand, priorityOffset;
    BYTE priority;
    UBYTE pad1;
    UBYTE nameCommand, nameOffset;
    const char* name;
    UBYTE flagsCommand, flagsOffset, flags, pad2;
    UBYTE versionCommand, versionOffset;
    UWORD version, revision;
    UBYTE idCommand, idOffset;
    const char* idString;
    UBYTE end;
};
#pragma pack(pop)

// An offset has one byte in the table, so a field set this way must lie within the first 256 bytes
// of its structure.
constexpr UBYTE OffsetIn(std::size_t offset) { return static_cast<UBYTE>(offset); }

// The word command has a count of 2, so one item fills lib_Version and the lib_Revision that
// follows it. The closing 0 is the command that ends the table.
const IdentityTable identity = {
    exec::InitStructCommand(INITSTRUCT_BYTE),
    OffsetIn(offsetof(Library, lib_Node.ln_Type)),
    NT_LIBRARY,
    0,
    exec::InitStructCommand(INITSTRUCT_BYTE),
    OffsetIn(offsetof(Library, lib_Node.ln_Pri)),
    -5,
    0,
    exec::InitStructCommand(INITSTRUCT_POINTER),
    OffsetIn(offsetof(Library, lib_Node.ln_Name)),
    kName,
    exec::InitStructCommand(INITSTRUCT_BYTE),
    OffsetIn(offsetof(Library, lib_Flags)),
    LIBF_SUMUSED | LIBF_CHANGED,
    0,
    exec::InitStructCommand(INITSTRUCT_WORD, 2),
    OffsetIn(offsetof(Library, lib_Version)),
    52,
    7,
    exec::InitStructCommand(INITSTRUCT_POINTER),
    OffsetIn(offsetof(Library, lib_IdString)),
    kIdString,
    0,
};

std::atomic<bool> refuseInit{false};

// A6 is 32 bits wide and holds a guest address, which has to be translated before it can be used
// as a pointer.
AutoBase* BaseFromA6() { return exec::HostPointer<AutoBase>(exec::MyEmulHandle()->An[kA6]); }

// The block starts lib_NegSize bytes before the base, where the vectors lie, so both sizes are
// needed to free it whole. They are read before FreeMem runs; the base must not be touched
// afterwards.
void FreeBase(AutoBase* base) {
    Library& library = base->LibNode;
    exec::FreeMem(reinterpret_cast<UBYTE*>(base) - library.lib_NegSize,
                  ULONG(library.lib_NegSize) + library.lib_PosSize);
}

Library* AutoInit(Library* library, BPTR segList, ExecBase* sysBase) {
    auto* base = reinterpret_cast<AutoBase*>(library);
    // Whoever refuses here must free the block first, as the null result leaves the caller no base
    // to free.
    if (refuseInit || sysBase != exec::SysBase()) {
        FreeBase(base);
        return nullptr;
    }
    base->SegList = segList;
    return library;
}

BPTR ExpungeBase(AutoBase* base) {
    // An open library stays; the 0 says that no segment list is handed back yet.
    if (base->LibNode.lib_OpenCnt != 0) return 0;
    exec::Remove(&base->LibNode.lib_Node);
    // The segment list is copied out first because it lives in the block about to be freed.
    const BPTR segList = base->SegList;
    FreeBase(base);
    return segList;
}

ULONG LibOpen() {
    AutoBase* base = BaseFromA6();
    base->Seen = exec::MyEmulHandle()->Dn[0];
    // A new open cancels an expunge that was put off, so the next last close does not remove the
    // library.
    base->LibNode.lib_Flags &= ~LIBF_DELEXP;
    ++base->LibNode.lib_OpenCnt;
    return exec::GuestAddress(base);
}

ULONG LibClose() {
    AutoBase* base = BaseFromA6();
    --base->LibNode.lib_OpenCnt;
    // Only a pending expunge is carried out here, and ExpungeBase still refuses while other
    // openers remain.
    return (base->LibNode.lib_Flags & LIBF_DELEXP) ? ULONG(ExpungeBase(base)) : 0;
}

ULONG LibExpunge() {
    AutoBase* base = BaseFromA6();
    // The flag is set before the attempt: if ExpungeBase refuses, it stays behind and the last
    // LibClose finishes the work.
    base->LibNode.lib_Flags |= LIBF_DELEXP;
    return ULONG(ExpungeBase(base));
}

ULONG LibReserved() { return 0; }
ULONG Add() { return exec::MyEmulHandle()->An[kA0] + exec::MyEmulHandle()->An[kA1]; }

template <typename Function> APTR Entry(Function* function) { return reinterpret_cast<APTR>(function); }

// The first entry is no function but names the format of those that follow. Their order fixes the
// vector offsets in steps of 6: LibOpen is at -6, LibClose at -12, LibExpunge at -18, LibReserved
// at -24 and Add at -30.
const APTR functionTable[] = {
    reinterpret_cast<APTR>(std::uintptr_t{FUNCARRAY_32BIT_NATIVE}),
    Entry(LibOpen),
    Entry(LibClose),
    Entry(LibExpunge),
    Entry(LibReserved),
    Entry(Add),
    reinterpret_cast<APTR>(VECTOR_LIST_END),
};

const AutoInitTable autoInitTable = {sizeof(AutoBase), functionTable, &identity, AutoInit};

// With RTF_AUTOINIT set, rt_Init points to the auto-init table and not to a function.
const Resident resident = {
    .rt_MatchWord = RTC_MATCHWORD,
    .rt_MatchTag = const_cast<Resident*>(&resident),
    .rt_EndSkip = const_cast<Resident*>(&resident + 1),
    .rt_Flags = RTF_AUTOINIT | RTF_EXTENDED | RTF_PPC,
    .rt_Version = 52,
    .rt_Type = NT_LIBRARY,
    .rt_Pri = 0,
    .rt_Name = const_cast<char*>(kName),
    .rt_IdString = const_cast<char*>(kIdString),
    .rt_Init = const_cast<AutoInitTable*>(&autoInitTable),
    .rt_Revision = 7,
    .rt_Tags = nullptr,
};

class AutoInitLibraries : public testing::Test {
protected:
    void SetUp() override {
        refuseInit = false;
        baseline = exec::BytesInUse();
    }
    void TearDown() override {
        // A test that stopped midway may leave the library installed. Its opens are closed first,
        // since an expunge is refused while any remain.
        if (Library* left = exec::FindLibrary(kName)) {
            while (left->lib_OpenCnt) exec::CloseLibrary(left);
            exec::RemLibrary(left);
        }
        EXPECT_EQ(exec::BytesInUse(), baseline) << "the library's block was not given back whole";
    }
    AutoBase* Install() { return reinterpret_cast<AutoBase*>(exec::InitResident(&resident, kSegList)); }

    std::uint64_t baseline = 0;
};

TEST_F(AutoInitLibraries, TheDataTableSetsTheIdentityAndInitGetsSysBase) {
    AutoBase* base = Install();
    ASSERT_NE(base, nullptr);
    const Library& library = base->LibNode;
    EXPECT_EQ(library.lib_Node.ln_Type, NT_LIBRARY);
    EXPECT_EQ(library.lib_Node.ln_Pri, -5);
    EXPECT_STREQ(library.lib_Node.ln_Name, kName);
    EXPECT_EQ(library.lib_Flags, LIBF_SUMUSED | LIBF_CHANGED);
    EXPECT_EQ(library.lib_Version, 52);
    EXPECT_EQ(library.lib_Revision, 7);
    EXPECT_STREQ(static_cast<const char*>(library.lib_IdString), kIdString);
    EXPECT_EQ(library.lib_PosSize, sizeof(AutoBase));
    EXPECT_GE(library.lib_NegSize, 5 * LIB_VECTSIZE);
    EXPECT_EQ(base->SegList, kSegList);
    EXPECT_EQ(exec::FindLibrary(kName), &base->LibNode);
}

TEST_F(AutoInitLibraries, OpenAndCloseCallTheFunctionTableWithTheBaseInA6) {
    AutoBase* base = Install();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(exec::OpenLibrary(kName, 52), &base->LibNode);
    EXPECT_EQ(base->Seen, 52u) << "the version asked for arrives in D0";
    // The library is version 52, so asking for 53 fails and must not add to the open count.
    EXPECT_EQ(exec::OpenLibrary(kName, 53), nullptr);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 1);

    EmulHandle registers{};
    registers.An[kA0] = 0x105;
    registers.An[kA1] = 0x207;
    // -30 is the fifth vector, Add: 0x105 + 0x207 = 0x30C.
    EXPECT_EQ(exec::Call68kVector(&base->LibNode, -30, registers), 0x30Cu);
    exec::CloseLibrary(&base->LibNode);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 0);
}

TEST_F(AutoInitLibraries, ARefusedExpungeCompletesOnTheLastCloseAndTheLibraryFreesItsBlock) {
    AutoBase* base = Install();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(exec::OpenLibrary(kName, 0), &base->LibNode);
    EXPECT_EQ(exec::RemLibrary(&base->LibNode), 0u);
    EXPECT_EQ(exec::FindLibrary(kName), &base->LibNode);
    // This close frees the block, so base is stale from here on and the library is looked up by
    // name only.
    exec::CloseLibrary(&base->LibNode);
    EXPECT_EQ(exec::FindLibrary(kName), nullptr);

    base = Install();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(exec::RemLibrary(&base->LibNode), kSegList);
    EXPECT_EQ(exec::FindLibrary(kName), nullptr);
}

TEST_F(AutoInitLibraries, AFailingInitHasFreedTheBlock) {
    // That the block was freed is checked by the byte count in TearDown.
    refuseInit = true;
    EXPECT_EQ(Install(), nullptr);
    EXPECT_EQ(exec::FindLibrary(kName), nullptr);
}

struct Sample {
    ULONG longs[3];
    UWORD word;
    UBYTE bytes[3];
    UBYTE untouched;
    APTR pointer;
};

#pragma pack(push, 2)
// The bytes item comes before the word item, unlike in Sample, so the values land correctly only
// if the offsets are followed.
struct SampleTable {
    UBYTE longsCommand, longsOffset;
    ULONG longs[3];
    UBYTE bytesCommand, bytesOffset, bytes[3], pad;
    UBYTE wordCommand, wordOffset;
    UWORD word;
    UBYTE pointerCommand, pointerOffset;
    APTR pointer;
    UBYTE end;
};
#pragma pack(pop)

TEST(InitStruct, EachItemSizeLandsAtItsOffsetAndTheRestIsCleared) {
    static int target;
    const SampleTable table = {
        exec::InitStructCommand(INITSTRUCT_LONG, 3),
        OffsetIn(offsetof(Sample, longs)),
        {0x11223344, 5, 0xFFFFFFFF},
        exec::InitStructCommand(INITSTRUCT_BYTE, 3),
        OffsetIn(offsetof(Sample, bytes)),
        {1, 2, 3},
        0,
        exec::InitStructCommand(INITSTRUCT_WORD),
        OffsetIn(offsetof(Sample, word)),
        0xBEEF,
        exec::InitStructCommand(INITSTRUCT_POINTER),
        OffsetIn(offsetof(Sample, pointer)),
        &target,
        0,
    };
    Sample sample;
    // The 0xEE filling tells a cleared byte from one that was never written.
    std::memset(&sample, 0xEE, sizeof sample);
    exec::InitStruct(&table, &sample, sizeof sample);
    EXPECT_EQ(sample.longs[0], 0x11223344u);
    EXPECT_EQ(sample.longs[1], 5u);
    EXPECT_EQ(sample.longs[2], 0xFFFFFFFFu);
    EXPECT_EQ(sample.word, 0xBEEF);
    EXPECT_EQ(sample.bytes[0], 1);
    EXPECT_EQ(sample.bytes[2], 3);
    EXPECT_EQ(sample.untouched, 0) << "size bytes are cleared first";
    EXPECT_EQ(sample.pointer, &target);

    std::memset(&sample, 0xEE, sizeof sample);
    exec::InitStruct(&table, &sample, 0);
    EXPECT_EQ(sample.untouched, 0xEE) << "size 0 clears nothing";
}

}  // namespace
