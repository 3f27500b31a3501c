// Records what a sound server's sink plays, from its monitor source, with
// parec and a small latency, into a file of 16-bit stereo in host order.
#pragma once

#include "devices/audio/ChildProcess.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tunavox::test {

class MonitorRecording {
public:
    // Starts parec and returns once its stream records. False with a message
    // when it cannot.
    bool Start(const std::string& monitor, const std::vector<std::string>& environment, const std::string& folder,
               std::string& why);
    // Waits until the recording holds sound followed by the given stretch of
    // silence (the sound has ended and reached the file); false on timeout.
    bool WaitForSilenceAfterSound(std::uint64_t silentFrames, std::chrono::milliseconds timeout);
    // Ends the recording and returns what was recorded.
    std::vector<std::byte> Finish();

private:
    ChildProcess recorder_;
    std::string path_;
    std::string logPath_;
};

}  // namespace tunavox::test
