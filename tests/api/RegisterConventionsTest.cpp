// What each entry takes from the 68k registers and what D0 receives: the
// conversions every generated entry applies, checked on the routines the
// entries are generated from.
#include "frame/entries/ApiBinding.h"
#include "system/exec/Emulation.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using tunavox::Slot;

// Fills a set of emulated registers, lets the binding convert them for one slot, and compares the
// typed values that come out. The callable made here stands in for the library function and merely
// returns its arguments as a tuple, so no library or drive takes part. Its type list has to be
// given by the test, in the order of the slot's parameters. Results are checked separately, by
// passing a value straight to the conversion for D0.
template <typename... Values> auto Arguments() {
    return [](Values... values) { return std::tuple<Values...>{values...}; };
}

class RegisterConventions : public ::testing::Test {
protected:
    // Puts the arguments in A0 and A1 and the request in A5, where the tests expect each function
    // to find it. A slot with one argument leaves A1 at 0.
    platform::EmulRegisters Registers(ULONG a0, ULONG a1 = 0) {
        platform::EmulRegisters registers{};
        registers.An[0] = a0;
        registers.An[1] = a1;
        registers.An[5] = exec::GuestAddress(&request_);
        registers.Dn[0] = 0xDDDDDDDD;  // no function takes a data register
        return registers;
    }
    IOStdReq request_{};
};

// The upper 24 bits are dropped, not checked: 0x105 arrives as track 5. The second call shows that
// a set top bit does not make the byte negative, as 0x81 stays 129.
TEST_F(RegisterConventions, CDPlayTakesTheLowBytesUnsigned) {
    const auto taken =
        binding::CallWithRegisterArguments<Slot::CDPlay>(Registers(0x105, 0x207), Arguments<UBYTE, UBYTE, IOStdReq*>());
    EXPECT_EQ(taken, std::make_tuple(UBYTE{5}, UBYTE{7}, &request_));
    const auto high = binding::CallWithRegisterArguments<Slot::CDPlay>(Registers(0xFFFFFF81, 0x1FF),
                                                                       Arguments<UBYTE, UBYTE, IOStdReq*>());
    EXPECT_EQ(high, std::make_tuple(UBYTE{0x81}, UBYTE{0xFF}, &request_));
}

TEST_F(RegisterConventions, CDResumeTakesTheLowWordSigned) {
    struct Case {
        ULONG a0;
        WORD pause;
    };
    // 0x10000 is nonzero as a whole register, yet its low word is 0, so it must arrive as FALSE.
    // 0xFFFF has the word's sign bit set and arrives as -1.
    for (const Case c : {Case{0x10000, 0}, Case{0xFFFF, -1}, Case{0x12340001, 1}, Case{0, 0}}) {
        const auto taken =
            binding::CallWithRegisterArguments<Slot::CDResume>(Registers(c.a0), Arguments<WORD, IOStdReq*>());
        EXPECT_EQ(std::get<0>(taken), c.pause) << std::hex << c.a0;
    }
}

// Nothing is cut off here. 0xFFFFFFB5 is 75 below 2 to the 32nd, which read as signed gives -75,
// while the frame addresses keep their top bit as unsigned values.
TEST_F(RegisterConventions, WholeRegistersElsewhere) {
    EXPECT_EQ(std::get<0>(binding::CallWithRegisterArguments<Slot::CDJump>(Registers(0xFFFFFFB5),
                                                                           Arguments<LONG, IOStdReq*>())),
              -75);
    EXPECT_EQ(binding::CallWithRegisterArguments<Slot::CDPlayAddr>(Registers(0xFFFFFFFF, 0x80000000),
                                                                   Arguments<ULONG, ULONG, IOStdReq*>()),
              std::make_tuple(ULONG{0xFFFFFFFF}, ULONG{0x80000000}, &request_));
    tunavox::TocRecord toc{};
    EXPECT_EQ(binding::CallWithRegisterArguments<Slot::CDReadTOC>(Registers(exec::GuestAddress(&toc)),
                                                                  Arguments<tunavox::TocRecord*, IOStdReq*>()),
              std::make_tuple(&toc, &request_));
}

// Negative codes fill the upper bits, so -5 becomes 0xFFFFFFFB, but the unsigned title number
// passes unchanged. For CDSetVolume, 0x1FF is first cut to the byte 0xFF, which is -1, and then
// widened to 0xFFFFFFFF.
TEST(ResultConventions, SignedResultsAreWidenedForD0) {
    EXPECT_EQ(binding::ToD0<Slot::CDPlay>(LONG{-5}), 0xFFFFFFFBu);
    EXPECT_EQ(binding::ToD0<Slot::CDJump>(LONG{29}), 29u);
    EXPECT_EQ(binding::ToD0<Slot::CDActive>(LONG{-1}), 0xFFFFFFFFu);
    EXPECT_EQ(binding::ToD0<Slot::CDActive>(LONG{1}), 1u);
    EXPECT_EQ(binding::ToD0<Slot::CDCurrentTitle>(ULONG{0x80000001}), 0x80000001u);
    // A result is narrowed to its declared width first, as the AmigaOS 4
    // method returns it.
    EXPECT_EQ(binding::ToD0<Slot::CDSetVolume>(LONG{0x1FF}), 0xFFFFFFFFu);
}

}  // namespace
