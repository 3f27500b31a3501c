#include "devices/audio/MonitorRecording.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sstream>

namespace tunavox::test {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

bool MonitorRecording::Start(const std::string& monitor, const std::vector<std::string>& environment,
                             const std::string& folder, std::string& why) {
    path_ = folder + "/monitor.raw";
    logPath_ = folder + "/parec.log";
    const std::vector<std::string> arguments = {
        "parec", "--verbose", "--raw", "--device=" + monitor, "--format=s16ne", "--rate=44100", "--channels=2",
        "--latency-msec=10",
    };
    if (!recorder_.Start(arguments, environment, path_, logPath_, why)) return false;
    // parec says so once its stream records; everything played after that
    // is in the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (ReadText(logPath_).find("Stream successfully created") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || recorder_.WaitForExit(std::chrono::milliseconds(10), status)) {
            why = "parec did not start recording: " + ReadText(logPath_);
            recorder_.Stop(SIGKILL, std::chrono::seconds(5));
            return false;
        }
    }
    return true;
}

bool MonitorRecording::WaitForSilenceAfterSound(std::uint64_t silentFrames, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::size_t tailBytes = silentFrames * 4;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto tail = bytes.end() - std::ptrdiff_t(std::min(tailBytes, bytes.size()));
        const bool sound = std::any_of(bytes.begin(), tail, [](char c) { return c != 0; });
        const bool silentTail = bytes.size() >= tailBytes && std::all_of(tail, bytes.end(), [](char c) { return c == 0; });
        if (sound && silentTail) return true;
        if (recorder_.WaitForExit(std::chrono::milliseconds(20), status)) return false;
    }
    return false;
}

std::vector<std::byte> MonitorRecording::Finish() {
    recorder_.Stop(SIGINT, std::chrono::seconds(5));
    std::ifstream file(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::byte> recording(bytes.size());
    std::memcpy(recording.data(), bytes.data(), bytes.size());
    return recording;
}

}  // namespace tunavox::test
