// The AmigaOS 4 Player keeps one reply port; it signals only while an
// exchange is under way.
#include "player/ChannelFixture.h"

namespace tunavox::test {
namespace {

TEST_F(Channel, ReplyPortIsSilentBetweenExchanges) {
    Send(Request(), PLAYER_CMD_STATUS);
    EXPECT_EQ(player_->ReplyPort->mp_Flags, PA_IGNORE);
    EXPECT_EQ(player_->ReplyPort->mp_SigBit, 2);
}

}  // namespace
}  // namespace tunavox::test
