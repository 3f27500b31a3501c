/*
 * Parses a reading speed, asks the drive for it and gives the fastest speed back when a hold ends.
 * A multiple of 1x becomes kB/s for SET CD SPEED; if that fails, the same figure goes out in a SET
 * STREAMING descriptor. DriveSpeedHold sends commands from its constructor and its destructor, so
 * the request must stay open, and be free for use, until the hold is gone.
 */
#include "tools/tunavox/DriveSpeed.h"

#include "system/devices/drive/MmcCommands.h"
#include "tools/tunavox/DriveCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tunavox::tool {
namespace {

namespace mmc = drive::mmc;

constexpr double kKilobytesPerSecondAt1x = 176.4;
// 371 gives 65444.4, while 372 would give 65620.8, too much for the 16-bit speed field.
constexpr unsigned kFastestTimes = 371;  // 371 x 176.4 is the last speed below 0xFFFF
constexpr std::uint32_t kWholeDisc = 0xFFFFFFFF;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;

bool SendSetCdSpeed(IOStdReq* request, std::uint16_t kilobytesPerSecond) {
    mmc::SetCdSpeedCdb command{};
    command.operationCode = mmc::kSetCdSpeed;
    mmc::StoreBigEndian16(command.readSpeed, kilobytesPerSecond);
    mmc::StoreBigEndian16(command.writeSpeed, mmc::kFastestSpeed);
    return SendCommand(request, AsBytes(command), {}).error == 0;
}

// The same ask as a performance descriptor over the whole disc; the
// fastest is the drive's own default.
bool SendSetStreaming(IOStdReq* request, ReadSpeed speed) {
    mmc::PerformanceDescriptor descriptor{};
    if (speed.IsFastest()) {
        // The other fields stay zero: with this flag no range or speed is filled in.
        descriptor.flags = mmc::kRestoreDriveDefaults;
    } else {
        mmc::StoreBigEndian32(descriptor.endLba, kWholeDisc);
        // The speed is given as an amount per time: 4x asks for 706 kB in each 1000 ms.
        mmc::StoreBigEndian32(descriptor.readSize, speed.KilobytesPerSecond());
        mmc::StoreBigEndian32(descriptor.readTime, kMillisecondsPerSecond);
        mmc::StoreBigEndian32(descriptor.writeSize, mmc::kFastestSpeed);
        mmc::StoreBigEndian32(descriptor.writeTime, kMillisecondsPerSecond);
    }
    mmc::SetStreamingCdb command{};
    command.operationCode = mmc::kSetStreaming;
    mmc::StoreBigEndian16(command.parameterLength, sizeof descriptor);
    return SendCommand(request, AsBytes(command), AsBytes(descriptor), Transfer::ToDrive).error == 0;
}

}  // namespace

std::uint16_t ReadSpeed::KilobytesPerSecond() const {
    if (IsFastest()) return mmc::kFastestSpeed;
    // 4x is 705.6 and rounds to 706. The cast relies on the limit that ParseReadSpeed keeps, since
    // Times() checks nothing.
    return std::uint16_t(std::lround(*times * kKilobytesPerSecondAt1x));
}

std::string ReadSpeed::Describe() const { return IsFastest() ? "the fastest" : std::to_string(*times) + "x"; }

std::optional<ReadSpeed> ParseReadSpeed(std::string_view text) {
    if (text == "max") return ReadSpeed::Fastest();
    // One trailing x is dropped, so "8x" and "8" are equal; "8xx" fails below because the number
    // ends before the text does, and a lone "x" leaves no digits to read.
    if (!text.empty() && text.back() == 'x') text.remove_suffix(1);
    unsigned times = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), times);
    if (error != std::errc() || end != text.data() + text.size() || times == 0 || times > kFastestTimes) {
        return std::nullopt;
    }
    return ReadSpeed::Times(times);
}

void AddSpeedOption(CLI::App& parser, ReadSpeed& speed, const char* meaning) {
    parser
        .add_option_function<std::string>(
            "--speed",
            [&speed](const std::string& value) {
                const auto parsed = ParseReadSpeed(value);
                if (!parsed) {
                    throw CLI::ValidationError("--speed", "'" + value +
                                                              "' is neither a speed from 1 to 371 (times 1x, "
                                                              "176.4 kB/s) nor max");
                }
                speed = *parsed;
            },
            meaning)
        ->type_name("N|max");
}

bool AskReadSpeed(IOStdReq* request, ReadSpeed speed) {
    // The second command is sent only when the first one fails.
    return SendSetCdSpeed(request, speed.KilobytesPerSecond()) || SendSetStreaming(request, speed);
}

DriveSpeedHold::DriveSpeedHold(IOStdReq* request, ReadSpeed speed, const char* command) : request_(request) {
    taken_ = AskReadSpeed(request, speed);
    // A drive that refused, or was asked for its fastest, has nothing to be given back.
    restore_ = taken_ && !speed.IsFastest();
    if (!taken_ && !speed.IsFastest()) {
        std::fprintf(stderr, "tunavox %s: the drive keeps its own speed (it refused %s)\n", command,
                     speed.Describe().c_str());
    }
}

DriveSpeedHold::~DriveSpeedHold() {
    if (restore_) AskReadSpeed(request_, ReadSpeed::Fastest());
}

}  // namespace tunavox::tool
