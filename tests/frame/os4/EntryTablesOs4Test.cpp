// The AmigaOS 4 entry tables as the system builds the library from them:
// the main interface's methods, the 68k jump table, the program entry.
#include "frame/entries/os4/MainInterface.h"
#include "frame/entries/os4/ProgramEntry.h"
#include "frame/entries/os4/Vectors68k.h"
#include "support/LoadedLibrary.h"
#include "system/exec/JumpTable.h"
#include "system/exec/LibraryInterfaces.h"

#include <cstddef>
#include <iterator>

namespace {

using tunavox::Slot;
using tunavox::TunavoxIFace;

// The interface record a program compiles against has each method where the
// list puts it, of the type the library generates for it.
#define EXPECT_METHOD_AT_ITS_SLOT(name)                                                                \
    static_assert(offsetof(TunavoxIFace, name) ==                                                      \
                  INTERFACE_METHODS_OFFSET + tunavox::MainInterfaceMethod(Slot::name) * sizeof(APTR)); \
    static_assert(!kThirtyTwoBitHost ||                                                                \
                  offsetof(TunavoxIFace, name) == tunavox::MainInterfaceVectorOffset(Slot::name));     \
    static_assert(std::is_same_v<decltype(TunavoxIFace::name), os4::MethodType<Slot::name>>)

// Each use checks one function at compile time, so a misplaced or mistyped method stops the build.
// The position scales with the pointer size: method 4 lies 16 bytes behind the start of the
// methods with 4-byte pointers and 32 bytes with 8-byte ones. That is why the fixed vector offset
// is compared only on a 32-bit host.
EXPECT_METHOD_AT_ITS_SLOT(CDEject);
EXPECT_METHOD_AT_ITS_SLOT(CDPlay);
EXPECT_METHOD_AT_ITS_SLOT(CDResume);
EXPECT_METHOD_AT_ITS_SLOT(CDStop);
EXPECT_METHOD_AT_ITS_SLOT(CDJump);
EXPECT_METHOD_AT_ITS_SLOT(CDActive);
EXPECT_METHOD_AT_ITS_SLOT(CDCurrentTitle);
EXPECT_METHOD_AT_ITS_SLOT(CDTitleTime);
EXPECT_METHOD_AT_ITS_SLOT(CDGetVolume);
EXPECT_METHOD_AT_ITS_SLOT(CDSetVolume);
EXPECT_METHOD_AT_ITS_SLOT(CDReadTOC);
EXPECT_METHOD_AT_ITS_SLOT(CDInfo);
EXPECT_METHOD_AT_ITS_SLOT(CDPlayAddr);
#undef EXPECT_METHOD_AT_ITS_SLOT

TEST(EntryTablesOs4, MainInterfaceHasObtainReleaseAndTheThirteenFunctions) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    Interface* main = exec::FindLibraryInterface(library.Base(), "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Data.Version, 1u);
    // PositiveSize is in bytes, so it is divided by the pointer size: the 4 standard methods and
    // the 13 functions make 17.
    EXPECT_EQ(main->Data.PositiveSize / sizeof(APTR), 4 + tunavox::kFunctionCount);
    // Methods 0 and 1 are Obtain and Release. The two standard places after them stay null but
    // still take up room, so the library's own functions begin at method 4.
    EXPECT_NE(exec::InterfaceMethod(main, 0), nullptr);
    EXPECT_NE(exec::InterfaceMethod(main, 1), nullptr);
    EXPECT_EQ(exec::InterfaceMethod(main, 2), nullptr);
    EXPECT_EQ(exec::InterfaceMethod(main, 3), nullptr);
    for (const tunavox::Function& function : tunavox::kFunctions) {
        EXPECT_NE(exec::InterfaceMethod(main, tunavox::MainInterfaceMethod(function.slot)), nullptr) << function.name;
    }
}

// Each method slot holds the C function that an AmigaOS 4 library's sources
// name after the function.
TEST(EntryTablesOs4, MainInterfaceMethodsAreTheNamedFunctions) {
    struct Method {
        Slot slot;
        APTR symbol;
    };
    // Written out by hand, so that the expected addresses do not come from the table under test.
    const Method methods[] = {
        {Slot::CDEject, reinterpret_cast<APTR>(&_Tunavox_CDEject)},
        {Slot::CDPlay, reinterpret_cast<APTR>(&_Tunavox_CDPlay)},
        {Slot::CDResume, reinterpret_cast<APTR>(&_Tunavox_CDResume)},
        {Slot::CDStop, reinterpret_cast<APTR>(&_Tunavox_CDStop)},
        {Slot::CDJump, reinterpret_cast<APTR>(&_Tunavox_CDJump)},
        {Slot::CDActive, reinterpret_cast<APTR>(&_Tunavox_CDActive)},
        {Slot::CDCurrentTitle, reinterpret_cast<APTR>(&_Tunavox_CDCurrentTitle)},
        {Slot::CDTitleTime, reinterpret_cast<APTR>(&_Tunavox_CDTitleTime)},
        {Slot::CDGetVolume, reinterpret_cast<APTR>(&_Tunavox_CDGetVolume)},
        {Slot::CDSetVolume, reinterpret_cast<APTR>(&_Tunavox_CDSetVolume)},
        {Slot::CDReadTOC, reinterpret_cast<APTR>(&_Tunavox_CDReadTOC)},
        {Slot::CDInfo, reinterpret_cast<APTR>(&_Tunavox_CDInfo)},
        {Slot::CDPlayAddr, reinterpret_cast<APTR>(&_Tunavox_CDPlayAddr)},
    };
    // A function added to the library without a row above stops the build here.
    static_assert(std::size(methods) == tunavox::kFunctionCount);

    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    Interface* main = exec::FindLibraryInterface(library.Base(), "main");
    ASSERT_NE(main, nullptr);
    for (const Method& method : methods) {
        const auto& function = tunavox::Describe(method.slot);
        // Comparing addresses also catches two functions in each other's slots, which a check for
        // non-null methods would let through.
        EXPECT_EQ(exec::InterfaceMethod(main, tunavox::MainInterfaceMethod(method.slot)), method.symbol)
            << function.name;
    }
}

// Entry n of the table belongs to vector -6 * (n + 1): entry 0 is -6 and entry 15 is -96.
// CDPlayAddr at -102 would need a seventeenth entry.
TEST(EntryTablesOs4, JumpTableHasSixteenTrapsAndNoEntryForCDPlayAddr) {
    for (unsigned entry = 0; entry < 16; ++entry) {
        const auto* trap = static_cast<const EmuTrap*>(VecTable68K[entry]);
        // Asserted, not just expected, because the trap is dereferenced next.
        ASSERT_NE(trap, nullptr) << entry;
        EXPECT_EQ(trap->Instruction, 0x4EF80000u);
        EXPECT_EQ(trap->Type, 4);
        EXPECT_EQ(trap->Pad, 0);
    }
    // The table carries no count, so the end mark directly behind the sixteenth trap is what
    // limits it.
    EXPECT_TRUE(exec::IsVectorListEnd(VecTable68K[16]));

    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    // Vector -96 (CDInfo) is the last one in front of the base: -102 leads nowhere.
    EXPECT_EQ(library.Base()->lib_NegSize, 96);
    // Vector offsets are negative, so the sign is turned for the comparison: 96 is less than 102,
    // and the vector lies outside the table.
    EXPECT_LT(library.Base()->lib_NegSize, -tunavox::VectorOffset(Slot::CDPlayAddr));
}

// _start is called like an ordinary function, so it has to return its failure code to the caller
// and not end the process.
TEST(EntryTablesOs4, StartingTheLibraryFileFails) { EXPECT_EQ(_start(), 20); }

}  // namespace
