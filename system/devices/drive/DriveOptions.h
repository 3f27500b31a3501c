// How a virtual drive behaves besides answering from its disc: how fast it
// reads (off by default), and the faults a test scripts into it.
#pragma once

#include "system/devices/Clock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace drive {

struct SpeedModel {
    // Reading speed in multiples of 1x (75 frames a second); 0 turns the
    // model off and reads take no time.
    double speed = 0;
    // Added to a read that does not continue where the previous one ended.
    std::chrono::microseconds seekLatency{0};
    // What the time is spent on; null means the system clock. A virtual
    // clock shared with the audio device's capture makes both agree on time.
    std::shared_ptr<devices::Clock> clock;
};

struct ReadFaults {
    // A READ CD that reaches one of these addresses delivers the frames
    // before it and then fails with MEDIUM ERROR / UNRECOVERED READ ERROR
    // (03/11/00), the failing address in the sense information field.
    std::vector<std::uint32_t> failAt;
    // When not 0, every READ CD delivers at most this many frames and still
    // reports GOOD status, as a drive that transfers short does.
    std::uint32_t shortTransferFrames = 0;
};

struct DriveOptions {
    SpeedModel speed;
    ReadFaults faults;
};

}  // namespace drive
