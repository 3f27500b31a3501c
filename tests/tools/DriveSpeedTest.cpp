// The speed commands a command sends its drive, as the scripted drive
// recorded them: the speed asked before playing, the drive's fastest given
// back when the command ends, and a refusing drive left at its own speed.
#include "devices/drive/DeviceRequest.h"
#include "system/devices/drive/DriveScripted.h"
#include "system/devices/drive/MmcCommands.h"
#include "tools/tunavox/DriveSpeed.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tunavox::tool {
namespace {

namespace mmc = drive::mmc;

// A speed command as recorded: its opcode and the read speed it names
// (SET CD SPEED: kB/s; SET STREAMING: kB per second, or 0xFFFF for the
// drive's defaults restored).
struct SpeedCommand {
    std::uint8_t operation;
    std::uint32_t speed;
    bool operator==(const SpeedCommand&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SpeedCommand& c) {
    return out << (c.operation == mmc::kSetCdSpeed ? "SET CD SPEED " : "SET STREAMING ") << c.speed;
}

constexpr std::uint8_t kCdSpeed = mmc::kSetCdSpeed;
constexpr std::uint8_t kStreaming = mmc::kSetStreaming;
constexpr std::uint32_t kMax = mmc::kFastestSpeed;

struct SpeedCase {
    const char* name;
    ReadSpeed commandDefault;
    std::vector<std::string> arguments;      // after the command's name
    std::set<std::uint8_t> refused;          // opcodes the drive answers with ILLEGAL REQUEST
    std::vector<SpeedCommand> whilePlaying;  // sent before the player starts
    std::vector<SpeedCommand> atTheEnd;      // sent when the command ends
};

const SpeedCase kCases[] = {
    {"play, default", ReadSpeed::Times(kQuietPlaybackSpeed), {}, {}, {{kCdSpeed, 706}}, {{kCdSpeed, kMax}}},
    {"play --speed 8",
     ReadSpeed::Times(kQuietPlaybackSpeed),
     {"--speed", "8"},
     {},
     {{kCdSpeed, 1411}},
     {{kCdSpeed, kMax}}},
    {"play --speed max", ReadSpeed::Times(kQuietPlaybackSpeed), {"--speed", "max"}, {}, {{kCdSpeed, kMax}}, {}},
    {"render, default", ReadSpeed::Fastest(), {}, {}, {{kCdSpeed, kMax}}, {}},
    {"render --speed 2x", ReadSpeed::Fastest(), {"--speed", "2x"}, {}, {{kCdSpeed, 353}}, {{kCdSpeed, kMax}}},
    {"play on a drive that takes only SET STREAMING",
     ReadSpeed::Times(kQuietPlaybackSpeed),
     {},
     {kCdSpeed},
     {{kCdSpeed, 706}, {kStreaming, 706}},
     {{kCdSpeed, kMax}, {kStreaming, kMax}}},
    {"play on a drive that refuses both",
     ReadSpeed::Times(kQuietPlaybackSpeed),
     {},
     {kCdSpeed, kStreaming},
     {{kCdSpeed, 706}, {kStreaming, 706}},
     {}},
};

// The SET STREAMING descriptor is gone once the command has returned, so
// the responder reads it while the drive holds the request.
class DriveSpeedCommands : public ::testing::TestWithParam<SpeedCase> {
protected:
    void SetUp() override {
        Drive().Clear();
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, 3), 0);
        Drive().SetResponder([this](const drive::RecordedRequest& request) {
            if (request.cdb.empty()) return drive::ScriptedReply{};
            const std::uint8_t operation = request.cdb[0];
            if (operation == kCdSpeed) sent_.push_back({operation, mmc::LoadBigEndian16(&request.cdb[2])});
            if (operation == kStreaming) sent_.push_back({operation, StreamingSpeed(request)});
            if (GetParam().refused.contains(operation)) {
                return drive::ScriptedReply::CheckCondition(mmc::SenseKey::IllegalRequest,
                                                            mmc::kInvalidCommandOperationCode);
            }
            return drive::ScriptedReply{};
        });
    }
    void TearDown() override { Drive().Clear(); }
    static drive::DriveScripted& Drive() { return drive::SystemScriptedDrive(); }

    static std::uint32_t StreamingSpeed(const drive::RecordedRequest& request) {
        if (request.scsiLength < sizeof(mmc::PerformanceDescriptor) || (request.scsiFlags & SCSIF_READ) != 0) return 0;
        mmc::PerformanceDescriptor descriptor;
        std::memcpy(&descriptor, request.scsiData, sizeof descriptor);
        if ((descriptor.flags & mmc::kRestoreDriveDefaults) != 0) return kMax;
        return mmc::LoadBigEndian32(descriptor.readSize) * 1000 / mmc::LoadBigEndian32(descriptor.readTime);
    }

    std::vector<SpeedCommand> Take() { return std::exchange(sent_, {}); }

    drivetest::DeviceRequest request_;
    std::vector<SpeedCommand> sent_;  // filled on the drive's task while the test waits in DoIO
};

TEST_P(DriveSpeedCommands, AskedBeforePlayingAndGivenBackAtTheEnd) {
    const SpeedCase& c = GetParam();
    ReadSpeed speed = c.commandDefault;
    CLI::App parser;
    AddSpeedOption(parser, speed, "speed");
    std::vector<std::string> arguments(c.arguments.rbegin(), c.arguments.rend());
    parser.parse(arguments);
    {
        const DriveSpeedHold hold(request_.Std(), speed, "play");
        EXPECT_EQ(Take(), c.whilePlaying);
        EXPECT_EQ(hold.Taken(), c.refused.size() < 2);
    }
    EXPECT_EQ(Take(), c.atTheEnd);
}

INSTANTIATE_TEST_SUITE_P(Commands, DriveSpeedCommands, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name = param.param.name;
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(ReadSpeedOption, RefusesWhatIsNoSpeed) {
    for (const char* text : {"0", "372", "fast", "4.5", "-1", "", "x"}) {
        EXPECT_FALSE(ParseReadSpeed(text)) << text;
    }
}

}  // namespace
}  // namespace tunavox::tool
