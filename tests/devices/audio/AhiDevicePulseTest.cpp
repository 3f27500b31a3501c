// ahi.device end to end against a real sound server that the test starts
// itself, PulseAudio and PipeWire each: a writer drives the device exactly as a player does (two requests,
// each linked to the one before, a wait for the older after queueing the
// newer), the server's sink is recorded from its monitor, and the recording
// must be the written signal bit for bit, with no frame lost, repeated or
// altered and no gap between chunks. Then the server is killed mid-stream:
// the writer's waits must still end.
#include "devices/audio/IndexedSignal.h"
#include "devices/audio/MonitorRecording.h"
#include "devices/audio/PlayerWrite.h"
#include "devices/audio/PulseTestServer.h"
#include "support/EventLog.h"
#include "support/HostPieces.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/exec/Io.h"
#include "system/exec/Ports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tunavox::test {
namespace {

using audio::AhiDevice;
using audio::AudioFormat;
using audio::AudioSinkFactory;
using namespace std::chrono_literals;

constexpr std::uint64_t kChunkFrames = 8820;  // 0.2 s
constexpr std::uint64_t kChunks = 50;

IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

struct WriterResult {
    bool opened = false;
    std::string openFailure;
    std::vector<BYTE> errors;  // io_Error of every chunk, in order
};

// Plays `chunks` chunks of the indexed signal through ahi.device as a player
// does, on a task of its own; afterChunk runs once each chunk is queued.
WriterResult PlayLikeAPlayer(AhiDevice& device, std::uint64_t chunks,
                             const std::function<void(std::uint64_t)>& afterChunk) {
    WriterResult result;
    MsgPort* port = exec::CreateMsgPort();
    std::array<AHIRequest*, 2> requests{};
    for (auto& request : requests)
        request = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port, sizeof(AHIRequest)));
    result.opened = exec::OpenDevice(AhiDevice::kName, 0, Io(requests[0]), 0) == 0;
    if (result.opened) {
        *requests[1] = *requests[0];
        std::array<std::vector<std::byte>, 2> buffers;
        AHIRequest* pending = nullptr;
        for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
            AHIRequest* current = requests[chunk % 2];
            buffers[chunk % 2] = IndexedFrames(chunk * kChunkFrames, kChunkFrames);
            FillPlayerWrite(*current, buffers[chunk % 2].data(), buffers[chunk % 2].size(), pending);
            exec::SendIO(Io(current));
            afterChunk(chunk);
            if (pending) result.errors.push_back(exec::WaitIO(Io(pending)));
            pending = current;
        }
        if (pending) result.errors.push_back(exec::WaitIO(Io(pending)));
        exec::CloseDevice(Io(requests[0]));
    } else {
        result.openFailure = device.LastOpenFailure();
    }
    for (auto* request : requests) exec::DeleteIORequest(Io(request));
    exec::DeleteMsgPort(port);
    return result;
}

// Runs the writer on a thread of its own and waits for it with a bound far
// beyond the sound's length; a writer still waiting then has hung, and the
// test process ends rather than hang with it.
WriterResult RunWriter(AhiDevice& device, std::uint64_t chunks, std::function<void(std::uint64_t)> afterChunk = {}) {
    if (!afterChunk) afterChunk = [](std::uint64_t) {};
    std::packaged_task<WriterResult()> task([&] { return PlayLikeAPlayer(device, chunks, afterChunk); });
    auto result = task.get_future();
    std::thread writer(std::move(task));
    const auto bound = std::chrono::milliseconds(chunks * 200) + 20s;
    if (result.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "the writer still waits for ahi.device after " << bound.count() << " ms";
        std::_Exit(1);
    }
    writer.join();
    return result.get();
}

class AhiDeviceRealServer : public ::testing::TestWithParam<std::tuple<const char*, SoundServer>> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.Start(why)) << why;
        const std::string setting = Output();
        device_ = std::make_unique<AhiDevice>(
            [setting](const AudioFormat& format) { return AudioSinkFactory::Open(setting, format); },
            [this](const std::string& report) { reports_.Record(report); });
        record_ = exec::AddDevice(AhiDevice::kName, device_.get());
        ASSERT_NE(record_, nullptr);
    }

    void TearDown() override {
        exec::RemoveDevice(record_);
        device_.reset();
    }

    std::string Output() const { return std::get<0>(GetParam()); }

    void NeedAlsaPluginIfUsed() {
        if (Output() != "alsa:pulse") return;
        auto probe = AudioSinkFactory::Open("alsa:pulse", AudioFormat{});
        TUNAVOX_NEEDS_HOST_PIECE(probe.sink, "ALSA's pulse plugin (libasound2-plugins): " << probe.reason);
    }

    PulseTestServer server_{std::get<1>(GetParam())};
    std::unique_ptr<AhiDevice> device_;
    Device* record_ = nullptr;
    tunavox::test::EventLog reports_;
};

TEST_P(AhiDeviceRealServer, LinkedChunksReachTheSinkBitExactAndContiguous) {
    NeedAlsaPluginIfUsed();
    if (IsSkipped() || HasFailure()) return;
    MonitorRecording recording;
    std::string why;
    ASSERT_TRUE(recording.Start(server_.Monitor(), server_.ClientEnvironment(), why)) << why;

    const auto result = RunWriter(*device_, kChunks);
    ASSERT_TRUE(result.opened) << result.openFailure;
    EXPECT_EQ(result.errors, std::vector<BYTE>(kChunks, 0));
    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s));

    const auto check = CheckIndexedRecording(recording.Finish(), kChunks * kChunkFrames);
    EXPECT_TRUE(check.intact) << check.problem;
    EXPECT_TRUE(reports_.Events().empty());
}

TEST_P(AhiDeviceRealServer, ServerKilledMidStreamLeavesNoWriterWaiting) {
    NeedAlsaPluginIfUsed();
    if (IsSkipped() || HasFailure()) return;
    constexpr std::uint64_t kChunksBeforeKill = 5;
    constexpr std::uint64_t kTotal = 15;
    const auto result = RunWriter(*device_, kTotal, [this](std::uint64_t chunk) {
        if (chunk == kChunksBeforeKill) server_.Kill();
    });
    ASSERT_TRUE(result.opened) << result.openFailure;
    EXPECT_EQ(result.errors.size(), kTotal);
    const auto reports = reports_.Events();
    ASSERT_EQ(reports.size(), 1u) << "the loss is reported once";
    EXPECT_NE(reports[0].find("system clock"), std::string::npos) << reports[0];
}

// The server is killed and started again while the writer goes on: the
// device opens a fresh stream by itself, and from then on the signal is
// heard to its end, every frame once and in order.
TEST_P(AhiDeviceRealServer, ServerStartedAgainIsHeardAgainWithoutTheWriterDoingAnything) {
    NeedAlsaPluginIfUsed();
    if (IsSkipped() || HasFailure()) return;
    constexpr std::uint64_t kChunksBeforeKill = 5;
    constexpr std::uint64_t kChunksBeforeStart = 8;
    constexpr std::uint64_t kTotal = 30;
    MonitorRecording recording;
    std::string restartFailure;
    bool recordingStarted = false;
    const auto result = RunWriter(*device_, kTotal, [&](std::uint64_t chunk) {
        if (chunk == kChunksBeforeKill) server_.Kill();
        if (chunk == kChunksBeforeStart && server_.Start(restartFailure)) {
            recordingStarted = recording.Start(server_.Monitor(), server_.ClientEnvironment(), restartFailure);
        }
    });
    ASSERT_TRUE(result.opened) << result.openFailure;
    ASSERT_TRUE(recordingStarted) << restartFailure;
    EXPECT_EQ(result.errors, std::vector<BYTE>(kTotal, 0));
    const auto reports = reports_.Events();
    ASSERT_EQ(reports.size(), 2u) << "the loss and the return are reported once each";
    EXPECT_NE(reports[1].find("again"), std::string::npos) << reports[1];

    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s));
    const auto heard = recording.Finish();
    const auto first = FirstIndexedFrame(heard);
    ASSERT_TRUE(first.has_value()) << "nothing was heard after the server came back";
    EXPECT_GE(*first, kChunksBeforeStart * kChunkFrames);
    const auto check = CheckIndexedRecording(heard, kTotal * kChunkFrames - *first, *first);
    EXPECT_TRUE(check.intact) << check.problem;
}

std::string OutputOnServer(const ::testing::TestParamInfo<std::tuple<const char*, SoundServer>>& instance) {
    const std::string output = std::get<0>(instance.param);
    return (output == "pulse" ? "Pulse" : "AlsaPulsePlugin") + std::string("On") +
           SoundServerName(std::get<1>(instance.param));
}

INSTANTIATE_TEST_SUITE_P(Outputs, AhiDeviceRealServer,
                         ::testing::Combine(::testing::Values("pulse"), ::testing::ValuesIn(kSoundServers)),
                         OutputOnServer);
// Through PipeWire, ALSA's pulse plugin holds back a last piece shorter than
// the graph's cycle until the device is drained, which the ALSA sink does
// not do while it plays; so it runs against PulseAudio only.
INSTANTIATE_TEST_SUITE_P(AlsaOutputs, AhiDeviceRealServer,
                         ::testing::Combine(::testing::Values("alsa:pulse"),
                                            ::testing::Values(SoundServer::PulseAudio)),
                         OutputOnServer);

}  // namespace
}  // namespace tunavox::test
