// The command channel: what comes back of a command block, and what an
// exchange leaves behind on the caller's side.
#include "player/ChannelFixture.h"

#include <cstring>
#include <vector>

namespace tunavox::test {
namespace {

TEST_F(Channel, NullPlayerIsRefusedWithTheBlockUntouched) {
    PlayerCommandBlock block{PLAYER_CMD_STATUS, 0x11111111, 0x22222222, 0x33333333};
    EXPECT_EQ(DoPlayerCommand(Base(), nullptr, &block), 0u);
    EXPECT_EQ(block.Command, PLAYER_CMD_STATUS);
    EXPECT_EQ(block.Param1, 0x11111111u);
    EXPECT_EQ(block.Param2, 0x22222222u);
    EXPECT_EQ(block.Param3, 0x33333333u);
}

// Codes without a meaning come back unchanged and change nothing.
TEST_F(Channel, UnknownCodesComeBackUnchanged) {
    for (ULONG code : {ULONG{0}, ULONG{9}, ULONG{0x80000000}, ULONG{0xFFFFFFFF}}) {
        const auto reply = Send(Request(), code, 0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2C3C4);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Command, code);
        EXPECT_EQ(reply->Param1, 0xA1A2A3A4u);
        EXPECT_EQ(reply->Param2, 0xB1B2B3B4u);
        EXPECT_EQ(reply->Param3, 0xC1C2C3C4u);
    }
    EXPECT_EQ(Position(Request()), kNoFrame);
    EXPECT_EQ(Status(Request()), 0);
}

// Command, Param2 and Param3 come back as sent, whatever the command did.
TEST_F(Channel, CommandAndLaterParametersComeBackAsSent) {
    for (ULONG code = PLAYER_CMD_PLAY; code <= PLAYER_CMD_SEEK; ++code) {
        const auto reply = Send(Request(), code, 50, 50, 0x5EC0ED);  // PLAY of an empty range
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Command, code);
        EXPECT_EQ(reply->Param2, 50u);
        EXPECT_EQ(reply->Param3, 0x5EC0EDu);
    }
}

TEST_F(Channel, StatusFillsTheFirstTwoBytesOfParam1Only) {
    ULONG param1 = 0;
    const UWORD callerHalf = 0xBEEF;
    std::memcpy(reinterpret_cast<UBYTE*>(&param1) + 2, &callerHalf, 2);
    std::memset(&param1, 0x77, 2);
    const auto reply = Send(Request(), PLAYER_CMD_STATUS, param1);
    ASSERT_TRUE(reply);
    UWORD playing = 0xFFFF;
    UWORD kept = 0;
    std::memcpy(&playing, &reply->Param1, 2);
    std::memcpy(&kept, reinterpret_cast<const UBYTE*>(&reply->Param1) + 2, 2);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(kept, callerHalf);
}

}  // namespace
}  // namespace tunavox::test
