// The reading speed the tool asks of a drive through its own drive request.
// A drive that reads audio faster than it is played spins loudly and reads
// ahead for nothing, so `play` asks a slow speed and `render` the fastest;
// whichever way the command ends, the drive gets its fastest speed back.
#pragma once

#include "system/exec/Io.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace tunavox::tool {

struct ReadSpeed {
    std::optional<unsigned> times;  // multiples of 1x (176.4 kB/s); none: the drive's fastest

    static ReadSpeed Fastest() { return {}; }
    static ReadSpeed Times(unsigned n) { return {n}; }
    bool IsFastest() const { return !times.has_value(); }
    // The speed field of SET CD SPEED: kB/s (1000 bytes), 0xFFFF for the fastest.
    std::uint16_t KilobytesPerSecond() const;
    std::string Describe() const;  // "4x", "the fastest"
};

// 4x (706 kB/s): quiet on every drive (their slowest audio speed is seldom
// below it, so a slower ask is rounded up anyway), and still four seconds
// read for every one played, enough to catch up after a reread or a seek.
inline constexpr unsigned kQuietPlaybackSpeed = 4;

// "max" or a whole multiple of 1x from 1 to 371 (the speed field's range).
std::optional<ReadSpeed> ParseReadSpeed(std::string_view text);

// Adds --speed N|max; speed holds the command's default until it is given.
void AddSpeedOption(CLI::App& parser, ReadSpeed& speed, const char* meaning);

// Asks the drive for the speed: SET CD SPEED, and SET STREAMING when the
// drive refuses that. False when the drive refused both.
bool AskReadSpeed(IOStdReq* request, ReadSpeed speed);

// Holds a drive at a speed while it lives. The drive that took a speed
// below its fastest gets the fastest back at the end, whether the command
// ended, was quit, failed or was ended by a signal it caught. A drive that
// refuses keeps its own speed, with one note on stderr when the speed was
// a slow one.
class DriveSpeedHold {
public:
    DriveSpeedHold(IOStdReq* request, ReadSpeed speed, const char* command);
    ~DriveSpeedHold();
    DriveSpeedHold(const DriveSpeedHold&) = delete;
    DriveSpeedHold& operator=(const DriveSpeedHold&) = delete;

    bool Taken() const { return taken_; }

private:
    IOStdReq* request_;
    bool taken_ = false;
    bool restore_ = false;
};

}  // namespace tunavox::tool
