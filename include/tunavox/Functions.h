/* The thirteen functions of tunavox.library in slot order, with the 68k
 * registers that carry their arguments and the width of their results: the
 * library's calling interface, the same in every build. Every entry table of
 * the library is generated from kFunctions, and C++ programs can call
 * through it (RegisterCall.h). C programs that call through the 68k vectors
 * get the vectors' offsets. */
#pragma once

enum TunavoxVectorOffset {
    TUNAVOX_LVO_CDEject = -30,
    TUNAVOX_LVO_CDPlay = -36,
    TUNAVOX_LVO_CDResume = -42,
    TUNAVOX_LVO_CDStop = -48,
    TUNAVOX_LVO_CDJump = -54,
    TUNAVOX_LVO_CDActive = -60,
    TUNAVOX_LVO_CDCurrentTitle = -66,
    TUNAVOX_LVO_CDTitleTime = -72,
    TUNAVOX_LVO_CDGetVolume = -78,
    TUNAVOX_LVO_CDSetVolume = -84,
    TUNAVOX_LVO_CDReadTOC = -90,
    TUNAVOX_LVO_CDInfo = -96,
    TUNAVOX_LVO_CDPlayAddr = -102
};

#ifdef __cplusplus

#include <array>
#include <cstdint>
#include <string_view>

namespace tunavox {

// A function's position; programs compiled against the library call by it.
enum class Slot : unsigned {
    CDEject = 1,
    CDPlay,
    CDResume,
    CDStop,
    CDJump,
    CDActive,
    CDCurrentTitle,
    CDTitleTime,
    CDGetVolume,
    CDSetVolume,
    CDReadTOC,
    CDInfo,
    CDPlayAddr,
};
inline constexpr unsigned kFunctionCount = 13;

// A register of the emulated 68k register file, by its index there
// (D0 to D7, then A0 to A7).
enum class Register : std::uint8_t { D0 = 0, A0 = 8, A1 = 9, A5 = 13, A6 = 14 };

// What a function takes from its argument register.
enum class Take : std::uint8_t {
    Whole,    // all 32 bits
    LowByte,  // the low 8 bits, unsigned
    LowWord,  // the low 16 bits, signed
};

// The declared type of a result, which D0 receives widened to 32 bits.
enum class ResultWidth : std::uint8_t {
    SignedByte,  // sign-extended
    SignedWord,  // sign-extended
    Long,        // as it comes
};

struct Argument {
    Register reg;
    Take take;
};

struct Function {
    Slot slot;
    std::string_view name;
    std::uint8_t argumentCount;
    std::array<Argument, 3> arguments;  // in the order of the C arguments
    ResultWidth result;
};

inline constexpr Argument kRequestInA5{Register::A5, Take::Whole};
inline constexpr Argument kWholeA0{Register::A0, Take::Whole};
inline constexpr Argument kWholeA1{Register::A1, Take::Whole};

inline constexpr std::array<Function, kFunctionCount> kFunctions{{
    {Slot::CDEject, "CDEject", 1, {kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDPlay,
     "CDPlay",
     3,
     {{{Register::A0, Take::LowByte}, {Register::A1, Take::LowByte}, kRequestInA5}},
     ResultWidth::SignedByte},
    {Slot::CDResume, "CDResume", 2, {{{Register::A0, Take::LowWord}, kRequestInA5}}, ResultWidth::SignedByte},
    {Slot::CDStop, "CDStop", 1, {kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDJump, "CDJump", 2, {kWholeA0, kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDActive, "CDActive", 1, {kRequestInA5}, ResultWidth::SignedWord},
    {Slot::CDCurrentTitle, "CDCurrentTitle", 1, {kRequestInA5}, ResultWidth::Long},
    {Slot::CDTitleTime, "CDTitleTime", 2, {kWholeA0, kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDGetVolume, "CDGetVolume", 2, {kWholeA0, kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDSetVolume, "CDSetVolume", 2, {kWholeA0, kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDReadTOC, "CDReadTOC", 2, {kWholeA0, kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDInfo, "CDInfo", 2, {kWholeA0, kRequestInA5}, ResultWidth::SignedByte},
    {Slot::CDPlayAddr, "CDPlayAddr", 3, {kWholeA0, kWholeA1, kRequestInA5}, ResultWidth::SignedByte},
}};

constexpr unsigned IndexOf(Slot slot) { return static_cast<unsigned>(slot) - 1; }
constexpr const Function& Describe(Slot slot) { return kFunctions[IndexOf(slot)]; }

constexpr bool SlotsInOrder() {
    for (unsigned i = 0; i < kFunctionCount; ++i) {
        if (IndexOf(kFunctions[i].slot) != i) return false;
    }
    return true;
}
static_assert(SlotsInOrder(), "kFunctions lists the slots in order, each once");

// Four library entries (Open, Close, Expunge, Reserved) come before the
// functions in every table.
inline constexpr unsigned kLibraryEntries = 4;
inline constexpr int kVectorSize = 6;

// 68k vector offset: -30 for CDEject, 6 bytes an entry.
constexpr int VectorOffset(Slot slot) { return -kVectorSize * int(kLibraryEntries + IndexOf(slot) + 1); }
// Method index in the AmigaOS 4 main interface (after Obtain, Release,
// Expunge, Clone); its vector sits at byte 60 + 4 * index on a 32-bit host.
constexpr unsigned MainInterfaceMethod(Slot slot) { return kLibraryEntries + IndexOf(slot); }
constexpr unsigned MainInterfaceVectorOffset(Slot slot) { return 60 + 4 * MainInterfaceMethod(slot); }
// Entry of the MorphOS function table, counting LibOpen as 1.
constexpr unsigned FunctionTableEntry(Slot slot) { return kLibraryEntries + IndexOf(slot) + 1; }

static_assert(VectorOffset(Slot::CDEject) == -30 && VectorOffset(Slot::CDPlayAddr) == -102);
static_assert(MainInterfaceVectorOffset(Slot::CDEject) == 76 && MainInterfaceVectorOffset(Slot::CDPlayAddr) == 124);
static_assert(FunctionTableEntry(Slot::CDEject) == 5 && FunctionTableEntry(Slot::CDPlayAddr) == 17);

// The value a function reads from a register.
constexpr std::uint32_t Taken(Take take, std::uint32_t value) {
    switch (take) {
    case Take::LowByte: return value & 0xFFu;
    case Take::LowWord: return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
    case Take::Whole: return value;
    }
    return value;
}

// What D0 receives for a result of the given width.
constexpr std::uint32_t Widened(ResultWidth width, std::int64_t result) {
    switch (width) {
    case ResultWidth::SignedByte:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(result)));
    case ResultWidth::SignedWord:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(result)));
    case ResultWidth::Long: return static_cast<std::uint32_t>(result);
    }
    return static_cast<std::uint32_t>(result);
}

// The C offsets above name each slot's vector.
inline constexpr std::array<int, kFunctionCount> kCVectorOffsets{
    TUNAVOX_LVO_CDEject,     TUNAVOX_LVO_CDPlay,      TUNAVOX_LVO_CDResume,       TUNAVOX_LVO_CDStop,
    TUNAVOX_LVO_CDJump,      TUNAVOX_LVO_CDActive,    TUNAVOX_LVO_CDCurrentTitle, TUNAVOX_LVO_CDTitleTime,
    TUNAVOX_LVO_CDGetVolume, TUNAVOX_LVO_CDSetVolume, TUNAVOX_LVO_CDReadTOC,      TUNAVOX_LVO_CDInfo,
    TUNAVOX_LVO_CDPlayAddr};
constexpr bool CVectorOffsetsMatch() {
    for (const Function& function : kFunctions) {
        if (kCVectorOffsets[IndexOf(function.slot)] != VectorOffset(function.slot)) return false;
    }
    return true;
}
static_assert(CVectorOffsetsMatch(), "the C vector offsets follow the slots");

static_assert(Taken(Take::LowByte, 0x105) == 5 && Taken(Take::LowWord, 0x10000) == 0);
static_assert(Taken(Take::LowWord, 0xFFFF) == 0xFFFFFFFFu);
static_assert(Widened(ResultWidth::SignedByte, -5) == 0xFFFFFFFBu);
static_assert(Widened(ResultWidth::SignedWord, -1) == 0xFFFFFFFFu);

}  // namespace tunavox

#endif /* __cplusplus */
