// ahi.device behind the output "program": every frame a program's writes
// carry reaches the program's chunk consumer once, in order, with its frame
// count, on the task that sent the write and before the write is replied;
// a consumer that cannot take a chunk ends that output for good.
#include "devices/audio/IndexedSignal.h"
#include "devices/audio/PlayerWrite.h"
#include "support/EventLog.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/exec/Io.h"
#include "system/exec/Ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace tunavox::test {
namespace {

using audio::AhiDevice;
using audio::AudioFormat;
using audio::AudioSinkFactory;

IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

// What the consumer was handed, as the device handed it.
struct Received {
    std::vector<std::byte> samples;
    std::vector<std::uint64_t> frameCounts;  // one per chunk
    std::vector<std::thread::id> threads;    // the thread of each call
    std::uint64_t badCounts = 0;             // chunks whose count is not their bytes' frames
    std::size_t calls = 0;                   // taken or refused
};

// ahi.device opened through the system's setting "program", with a player's
// two alternating requests.
class AhiDeviceChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioSinkFactory::SetOverride("program");
        device_ = std::make_unique<AhiDevice>(
            [](const AudioFormat& format) { return AudioSinkFactory::Open(AudioSinkFactory::Setting(), format); },
            [this](const std::string& report) { reports_.Record(report); });
        record_ = exec::AddDevice(AhiDevice::kName, device_.get());
        port_ = exec::CreateMsgPort();
        for (AHIRequest*& request : requests_) {
            request = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port_, sizeof(AHIRequest)));
        }
    }

    void TearDown() override {
        if (opened_) exec::CloseDevice(Io(requests_[0]));
        for (AHIRequest* request : requests_) exec::DeleteIORequest(Io(request));
        exec::DeleteMsgPort(port_);
        exec::RemoveDevice(record_);
        device_.reset();
        AudioSinkFactory::SetChunkConsumer(nullptr);
        AudioSinkFactory::SetOverride("");
    }

    // Installs a consumer that records what it is handed, and fails with
    // the reason from the given chunk on (counted from 0).
    void InstallRecorder(std::optional<std::size_t> failingChunk = std::nullopt, std::string reason = {}) {
        AudioSinkFactory::SetChunkConsumer(
            [this, failingChunk, reason](std::span<const std::byte> samples,
                                         std::uint64_t frames) -> std::optional<std::string> {
                ++received_.calls;
                if (failingChunk && received_.frameCounts.size() >= *failingChunk) return reason;
                received_.samples.insert(received_.samples.end(), samples.begin(), samples.end());
                received_.frameCounts.push_back(frames);
                received_.threads.push_back(std::this_thread::get_id());
                if (frames * 4 != samples.size()) ++received_.badCounts;
                return std::nullopt;
            });
    }

    void Open() {
        ASSERT_EQ(exec::OpenDevice(AhiDevice::kName, 0, Io(requests_[0]), 0), 0) << device_->LastOpenFailure();
        std::memcpy(requests_[1], requests_[0], sizeof(AHIRequest));
        opened_ = true;
    }

    // Sends the chunks as a player does: two requests in turn, each linked
    // to the one before. Returns each write's error; `repliedAtOnce` says
    // whether every write was replied before SendIO returned.
    std::vector<BYTE> Stream(const std::vector<std::uint64_t>& chunkFrames, bool& repliedAtOnce) {
        std::vector<BYTE> errors;
        repliedAtOnce = true;
        std::uint64_t first = 0;
        AHIRequest* previous = nullptr;
        for (std::size_t i = 0; i < chunkFrames.size(); ++i) {
            AHIRequest* request = requests_[i % 2];
            auto frames = IndexedFrames(first, chunkFrames[i]);
            FillPlayerWrite(*request, frames.data(), frames.size(), previous);
            exec::SendIO(Io(request));
            repliedAtOnce = repliedAtOnce && exec::CheckIO(Io(request)) != nullptr;
            errors.push_back(exec::WaitIO(Io(request)));
            first += chunkFrames[i];
            previous = request;
        }
        return errors;
    }

    std::unique_ptr<AhiDevice> device_;
    Device* record_ = nullptr;
    MsgPort* port_ = nullptr;
    AHIRequest* requests_[2] = {};
    bool opened_ = false;
    Received received_;
    EventLog reports_;
};

TEST_F(AhiDeviceChunkTest, ConsumerReceivesEveryFrameOnceInOrderWithItsCountOnTheSendingTask) {
    InstallRecorder();
    Open();
    // A player's 0.2 s chunks, a short last one, an empty write and odd sizes.
    const std::vector<std::uint64_t> chunks{8820, 8820, 8820, 1, 0, 4410, 17640, 3};
    std::uint64_t total = 0;
    std::size_t nonEmpty = 0;
    for (const std::uint64_t frames : chunks) {
        total += frames;
        nonEmpty += frames != 0;
    }
    bool repliedAtOnce = false;
    const std::vector<BYTE> errors = Stream(chunks, repliedAtOnce);

    EXPECT_EQ(errors, std::vector<BYTE>(chunks.size(), 0));
    EXPECT_TRUE(repliedAtOnce) << "a write waited for a clock";
    EXPECT_EQ(received_.frameCounts.size(), nonEmpty);
    EXPECT_EQ(received_.badCounts, 0u) << "a chunk's frame count is not its bytes' frames";
    std::uint64_t counted = 0;
    for (const std::uint64_t frames : received_.frameCounts) counted += frames;
    EXPECT_EQ(counted, total);
    const SignalCheck check = CheckIndexedRecording(received_.samples, total);
    EXPECT_TRUE(check.intact) << check.problem;
    EXPECT_EQ(check.leadingSilence, 0u);
    for (const std::thread::id thread : received_.threads) EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(device_->FramesHeard(), total);
    EXPECT_TRUE(reports_.Events().empty());
}

TEST_F(AhiDeviceChunkTest, ConsumerThatCannotTakeAChunkEndsTheOutputForGood) {
    InstallRecorder(2, "cannot write to out.wav: No space left on device");
    Open();
    bool repliedAtOnce = false;
    const std::vector<BYTE> errors = Stream({8820, 8820, 8820, 8820, 8820}, repliedAtOnce);

    EXPECT_EQ(errors, (std::vector<BYTE>{0, 0, AHIE_UNKNOWN, AHIE_UNKNOWN, AHIE_UNKNOWN}));
    EXPECT_EQ(received_.frameCounts.size(), 2u);
    EXPECT_EQ(received_.calls, 3u) << "the consumer was asked again after it failed";
    EXPECT_TRUE(CheckIndexedRecording(received_.samples, 2 * 8820).intact);
    EXPECT_EQ(device_->OutputFailure(), "cannot write to out.wav: No space left on device");
    EXPECT_EQ(reports_.Events().size(), 1u);
    EXPECT_EQ(device_->FramesHeard(), 2u * 8820);
}

TEST_F(AhiDeviceChunkTest, WithoutAConsumerTheOutputDoesNotOpenAndSaysWhy) {
    AHIRequest* request = requests_[0];
    EXPECT_NE(exec::OpenDevice(AhiDevice::kName, 0, Io(request), 0), 0);
    EXPECT_NE(device_->LastOpenFailure().find("no program has installed a chunk consumer"), std::string::npos)
        << device_->LastOpenFailure();
}

}  // namespace
}  // namespace tunavox::test
