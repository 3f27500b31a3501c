// The MorphOS exchange builds its reply port on the caller's stack with a
// signal of its own, or the single signal when none is free.
#include "player/ChannelFixture.h"

#include <vector>

namespace tunavox::test {
namespace {

TEST_F(Channel, CallerWithoutAFreeSignalStillCompletesTheExchange) {
    std::vector<BYTE> taken;
    for (BYTE signal; (signal = exec::AllocSignal(-1)) != -1;) taken.push_back(signal);
    exec::SetSignal(SIGF_SINGLE, SIGF_SINGLE);
    EXPECT_EQ(Position(Request()), kNoFrame);
    EXPECT_EQ(exec::SetSignal(0, 0) & SIGF_SINGLE, 0u);
    for (BYTE signal : taken) exec::FreeSignal(signal);
}

}  // namespace
}  // namespace tunavox::test
