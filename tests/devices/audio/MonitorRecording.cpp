/*
 * Runs parec as a ChildProcess and treats its standard output as the recording and its errors as
 * its log. Start must succeed before the waits are of use; they run their conditions each time
 * captured data arrives, on either stream. Finish stops parec and copies out the bytes.
 */
#include "devices/audio/MonitorRecording.h"

#include <cstring>
#include <signal.h>

namespace tunavox::test {

bool MonitorRecording::Start(const std::string& monitor, const std::vector<std::string>& environment,
                             std::string& why) {
    const std::vector<std::string> arguments = {
        "parec",          "--verbose",    "--raw",        "--device=" + monitor,
        "--format=s16ne", "--rate=44100", "--channels=2", "--latency-msec=10",
    };
    if (!recorder_.Start(arguments, environment, OutputTo::Capture(), OutputTo::Capture(), why)) return false;
    // parec says so once its stream records; everything played after that
    // is in the recording.
    const auto recording = [](const CapturedOutput& captured) {
        return captured.errors.find("Stream successfully created") != std::string::npos;
    };
    if (!recorder_.WaitForOutput(recording, std::chrono::seconds(10))) {
        // The log goes into the message whether parec ended early or the bound passed.
        why = "parec did not start recording: " + recorder_.Captured().errors;
        recorder_.Stop(SIGKILL, std::chrono::seconds(5));
        return false;
    }
    return true;
}

bool MonitorRecording::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    // The condition runs under the capture's lock, so it must not call back into this recorder.
    return recorder_.WaitForOutput([&condition](const CapturedOutput&) { return condition(); }, bound);
}

bool MonitorRecording::WaitForSilenceAfterSound(std::uint64_t silentFrames, std::chrono::milliseconds timeout) {
    // A frame is two 16-bit samples, 4 bytes: 4410 silent frames are 17640 bytes, or 100 ms at
    // 44100 Hz.
    const std::size_t tailBytes = silentFrames * 4;
    // Scans only what arrived since the last look.
    std::size_t scanned = 0;
    std::size_t soundEnd = 0;  // one past the last byte of sound so far; 0 before any
    return recorder_.WaitForOutput(
        [&](const CapturedOutput& captured) {
            const std::string& bytes = captured.output;
            // Both counters live across the repeated calls of this lambda, so a long recording is
            // not scanned afresh for each new piece.
            for (; scanned < bytes.size(); ++scanned) {
                if (bytes[scanned] != 0) soundEnd = scanned + 1;
            }
            return soundEnd > 0 && bytes.size() - soundEnd >= tailBytes;
        },
        timeout);
}

std::vector<std::byte> MonitorRecording::Finish() {
    // Stop joins the reader when parec ends, so the copy taken next holds the output up to its
    // end.
    recorder_.Stop(SIGINT, std::chrono::seconds(5));
    const std::string bytes = recorder_.Captured().output;
    std::vector<std::byte> recording(bytes.size());
    if (!bytes.empty()) std::memcpy(recording.data(), bytes.data(), bytes.size());
    return recording;
}

}  // namespace tunavox::test
