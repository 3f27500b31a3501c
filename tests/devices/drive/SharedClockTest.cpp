// The image drive's speed model and the audio device's capture on one
// virtual clock: a task reads two one-second blocks from the disc and plays
// each as it arrives, linked to the one before. A drive slower than real
// time leaves the audio device without sound between the blocks; a faster
// one keeps it playing. The test moves the clock only once the drive is
// asleep on it, so every time below is exact.
#include "DeviceRequest.h"
#include "DriveTestSupport.h"
#include "devices/audio/PlayerWrite.h"

#include "system/devices/Ahi.h"
#include "system/devices/Clock.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/devices/audio/AudioCapture.h"
#include "system/devices/drive/DriveImage.h"
#include "tools/discmaker/DiscMaker.h"
#include "tools/discmaker/FrameTag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr ULONG kUnit = 6;
constexpr std::uint8_t kBlockFrames = 75;  // one second of sound
constexpr std::chrono::milliseconds kBound = 20s;

using drivetest::ReadCd;

IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

// What the streamer tells the test, and when the test lets it close the
// device (which ends the capture with it).
struct Progress {
    std::promise<void> allSent;
    std::promise<void> allPlayed;
    std::promise<void> mayClose;
};

// Reads block after block and sends each to ahi.device linked to the one
// before, as a player streams.
void Stream(Progress& progress) {
    drivetest::DeviceRequest drive;
    ASSERT_EQ(drive.Open(drive::DriveImage::kName, kUnit), 0);
    MsgPort* port = exec::CreateMsgPort();
    AHIRequest* requests[2];
    for (AHIRequest*& request : requests) {
        request = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port, sizeof(AHIRequest)));
    }
    ASSERT_EQ(exec::OpenDevice(audio::AhiDevice::kName, 0, Io(requests[0]), 0), 0);
    std::memcpy(requests[1], requests[0], sizeof(AHIRequest));

    Bytes blocks[2] = {Bytes(kBlockFrames * drive::kFrameBytes), Bytes(kBlockFrames * drive::kFrameBytes)};
    for (int block = 0; block < 2; ++block) {
        ASSERT_EQ(drive.Scsi(ReadCd(std::uint32_t(block) * kBlockFrames, kBlockFrames), blocks[block]), 0);
        AHIRequest* write = requests[block];
        tunavox::test::FillPlayerWrite(*write, blocks[block].data(), blocks[block].size(),
                                       block > 0 ? requests[block - 1] : nullptr);
        exec::SendIO(Io(write));
    }
    progress.allSent.set_value();
    for (AHIRequest* request : requests) exec::WaitIO(Io(request));
    progress.allPlayed.set_value();
    progress.mayClose.get_future().wait();
    exec::CloseDevice(Io(requests[0]));
    for (AHIRequest* request : requests) exec::DeleteIORequest(Io(request));
    exec::DeleteMsgPort(port);
}

struct Pace {
    double driveSpeed;
    std::chrono::nanoseconds silenceBetween;
};

class SharedClock : public ::testing::TestWithParam<Pace> {
protected:
    void SetUp() override {
        discmaker::DiscRecipe recipe;
        recipe.tracks.push_back(discmaker::TrackRecipe{});
        recipe.tracks.back().frames = 2 * kBlockFrames;
        made_ = discmaker::MakeDisc(recipe, folder_ / "disc.cue");
        const auto error = drive::InsertImage(
            kUnit, made_.cueSheet,
            {.speed = {.speed = GetParam().driveSpeed, .seekLatency = {}, .clock = clock_}, .faults = {}});
        ASSERT_FALSE(error) << error->what();
        record_ = exec::AddDevice(audio::AhiDevice::kName, &device_);
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override {
        exec::RemoveDevice(record_);
        drive::EjectImage(kUnit);
    }

    // Moves the clock to the end of the read the drive is asleep in, once
    // it is asleep; returns that time.
    std::chrono::nanoseconds FinishRead(std::uint64_t sleepsBefore) {
        EXPECT_TRUE(clock_->AwaitSleepsBegun(sleepsBefore, kBound)) << "the drive never started the read";
        const auto deadline = clock_->AwaitSleeper(kBound);
        EXPECT_TRUE(deadline);
        clock_->AdvanceTo(deadline.value_or(clock_->Now()));
        return deadline.value_or(0ns);
    }

    drivetest::TempDirectory folder_;
    discmaker::MadeDisc made_;
    std::shared_ptr<devices::VirtualClock> clock_ = std::make_shared<devices::VirtualClock>();
    audio::AudioCapture* capture_ = nullptr;
    audio::AhiDevice device_{[this](const audio::AudioFormat& format) {
                                 auto capture = std::make_unique<audio::AudioCapture>(clock_);
                                 capture->Open(format);
                                 capture_ = capture.get();
                                 return audio::AudioSinkFactory::Opened{std::move(capture), {}};
                             },
                             [](const std::string& report) { ADD_FAILURE() << report; }};
    Device* record_ = nullptr;
};

TEST_P(SharedClock, DriveSpeedDecidesWhetherTheAudioDeviceStarves) {
    const std::chrono::nanoseconds readTime(std::int64_t(1e9 / GetParam().driveSpeed));
    Progress progress;
    std::thread streamer([&progress] { Stream(progress); });
    struct Joiner {  // also when an assertion returns early
        Progress& progress;
        std::thread& thread;
        ~Joiner() {
            progress.mayClose.set_value();
            thread.join();
        }
    } joiner{progress, streamer};

    EXPECT_EQ(FinishRead(0), readTime) << "the drive spends its time on the shared clock";
    EXPECT_EQ(FinishRead(1), 2 * readTime);
    ASSERT_EQ(progress.allSent.get_future().wait_for(kBound), std::future_status::ready);
    clock_->Advance(2 * readTime + 2s);  // past the end of everything sent
    ASSERT_EQ(progress.allPlayed.get_future().wait_for(kBound), std::future_status::ready);

    ASSERT_NE(capture_, nullptr);
    const std::vector<audio::CapturedRequest> played = capture_->Requests();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].linkIndex, 0);
    EXPECT_EQ(played[0].startsAt, readTime) << "the first block sounds as soon as it is read";
    EXPECT_EQ(played[1].startsAt - (played[0].startsAt + 1s), GetParam().silenceBetween);
    const std::vector<std::byte> heard = capture_->Timeline();
    const auto mismatch =
        discmaker::VerifyTaggedBytes(std::span(reinterpret_cast<const std::uint8_t*>(heard.data()), heard.size()), 0);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
}

INSTANTIATE_TEST_SUITE_P(Speeds, SharedClock,
                         ::testing::Values(Pace{0.5, 1s},    // two seconds a block: one second of silence
                                           Pace{1.0, 0s},    // just in time
                                           Pace{2.0, 0s}));  // ahead: the second block follows on

}  // namespace
