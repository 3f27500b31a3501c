// Records what a sound server's sink plays, from its monitor source, with
// parec and a small latency: 16-bit stereo in host order, read as it comes.
// The monitor delivers sound every few milliseconds on the sink's own clock,
// so the recording is also what a test waits on for audio to be played.
#pragma once

#include "devices/audio/ChildProcess.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tunavox::test {

class MonitorRecording {
public:
    // Starts parec and returns once its stream records. False with a message
    // when it cannot.
    bool Start(const std::string& monitor, const std::vector<std::string>& environment, std::string& why);
    // Waits until the condition holds, asking again each time the monitor
    // delivers sound; false when the bound passes or the recording ends first.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);
    // Waits until the recording holds sound followed by the given stretch of
    // silence (the sound has ended and reached the recording); false on timeout.
    bool WaitForSilenceAfterSound(std::uint64_t silentFrames, std::chrono::milliseconds timeout);
    // Ends the recording and returns what was recorded.
    std::vector<std::byte> Finish();

private:
    ChildProcess recorder_;
};

}  // namespace tunavox::test
