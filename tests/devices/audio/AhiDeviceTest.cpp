// ahi.device's contract, on the capture sink: linked writes follow each
// other without a gap, a request is replied only once its last frame has
// played (on the capture's virtual clock), AbortIO cuts off and replies,
// empty writes complete, and formats the device cannot play are refused
// before a single frame of them is played.
#include "devices/audio/IndexedSignal.h"
#include "devices/audio/PlayerWrite.h"
#include "support/EventLog.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/devices/audio/AudioCapture.h"
#include "system/devices/audio/AudioWav.h"
#include "system/devices/audio/ClockPacer.h"
#include "system/exec/FaultInjection.h"
#include "system/exec/Io.h"
#include "system/exec/Ports.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tunavox::test {
namespace {

using audio::AhiDevice;
using audio::AudioCapture;
using audio::AudioFormat;
using audio::AudioSinkFactory;
using namespace std::chrono_literals;

constexpr std::uint64_t kChunkFrames = 8820;  // 0.2 s, a player's chunk
constexpr std::chrono::milliseconds kBound = 5s;

IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

// The virtual clock is advanced in whole nanoseconds, so a completion may be
// stamped up to a nanosecond per step after the frame boundary.
void ExpectStartsAsTheOtherEnds(const audio::CapturedRequest& later, const audio::CapturedRequest& earlier) {
    ASSERT_TRUE(earlier.completedAt);
    EXPECT_EQ(later.firstFrame, earlier.firstFrame + earlier.bytes.size() / 4);
    EXPECT_LE(later.startsAt, *earlier.completedAt);
    EXPECT_LT(*earlier.completedAt - later.startsAt, 1'000'000'000ns / 44100);
}

// ahi.device added to the system, with a reply port and the requests a test
// makes on it. When it goes it closes the opening it made, deletes the
// requests and the port and removes the device, in that order.
class AddedDevice {
public:
    explicit AddedDevice(AhiDevice& device)
        : record_(exec::AddDevice(AhiDevice::kName, &device)), port_(exec::CreateMsgPort()) {}
    AddedDevice(const AddedDevice&) = delete;
    AddedDevice& operator=(const AddedDevice&) = delete;
    ~AddedDevice() {
        if (opened_) exec::CloseDevice(Io(opened_));
        for (AHIRequest* request : requests_) exec::DeleteIORequest(Io(request));
        exec::DeleteMsgPort(port_);
        exec::RemoveDevice(record_);
    }

    bool Added() const { return record_ != nullptr && port_ != nullptr; }

    AHIRequest* NewRequest() {
        auto* request = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port_, sizeof(AHIRequest)));
        requests_.push_back(request);
        return request;
    }

    // Opens unit 0 with the request, which is closed when this goes; the
    // open's error.
    BYTE Open(AHIRequest* request) {
        const BYTE error = exec::OpenDevice(AhiDevice::kName, 0, Io(request), 0);
        if (error == 0) opened_ = request;
        return error;
    }

    // A copy of the opened request, as a player makes its second one.
    AHIRequest* CopyOf(const AHIRequest* opened) {
        AHIRequest* copy = NewRequest();
        std::memcpy(copy, opened, sizeof(AHIRequest));
        return copy;
    }

private:
    Device* record_;
    MsgPort* port_;
    std::vector<AHIRequest*> requests_;
    AHIRequest* opened_ = nullptr;
};

class AhiDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = std::make_unique<AhiDevice>(
            [this](const AudioFormat& format) {
                auto capture = std::make_unique<AudioCapture>();
                capture->Open(format);
                captures_.push_back(capture.get());
                return AudioSinkFactory::Opened{std::move(capture), {}};
            },
            [](const std::string&) { ADD_FAILURE() << "a capture is never lost"; });
        added_.emplace(*device_);
        ASSERT_TRUE(added_->Added());
        first_ = NewRequest();
        ASSERT_EQ(added_->Open(first_), 0);
        second_ = added_->CopyOf(first_);
    }

    void TearDown() override {
        added_.reset();
        device_.reset();
    }

    AHIRequest* NewRequest() { return added_->NewRequest(); }

    // Sends a write of the given frames with the fields a player sets.
    void Write(AHIRequest* request, std::vector<std::byte>& frames, AHIRequest* link) {
        FillPlayerWrite(*request, frames.data(), frames.size(), link);
        exec::SendIO(Io(request));
    }

    void Play(std::uint64_t frames) { Capture().AdvanceFrames(frames); }

    // Whether the request has been replied, asked only once the device has
    // finished a pass at the current time (so a request it would wrongly
    // reply by now has been replied). Only while requests are in flight.
    bool Replied(AHIRequest* request) {
        EXPECT_TRUE(Capture().WaitForLooks(2, kBound)) << "the device stopped watching the clock";
        return exec::CheckIO(Io(request)) != nullptr;
    }
    BYTE Wait(AHIRequest* request) { return exec::WaitIO(Io(request)); }
    AudioCapture& Capture() { return *captures_.back(); }

    std::unique_ptr<AhiDevice> device_;
    std::vector<AudioCapture*> captures_;
    std::optional<AddedDevice> added_;
    AHIRequest* first_ = nullptr;
    AHIRequest* second_ = nullptr;
};

TEST_F(AhiDeviceTest, LinkedWriteFollowsWithoutAGapAndEachCompletesOnlyAfterItsLastFrame) {
    auto a = IndexedFrames(0, kChunkFrames);
    auto b = IndexedFrames(kChunkFrames, kChunkFrames);
    Write(first_, a, nullptr);
    Write(second_, b, first_);

    Play(kChunkFrames - 1);
    EXPECT_FALSE(Replied(first_)) << "replied before its last frame played";
    Play(1);
    EXPECT_EQ(Wait(first_), 0);
    EXPECT_EQ(first_->ahir_Std.io_Actual, a.size());
    Play(kChunkFrames - 1);
    EXPECT_FALSE(Replied(second_));
    Play(1);
    EXPECT_EQ(Wait(second_), 0);

    const auto check = CheckIndexedRecording(Capture().Timeline(), 2 * kChunkFrames);
    EXPECT_TRUE(check.intact) << check.problem;
    EXPECT_EQ(check.leadingSilence, 0u);
    const auto records = Capture().Requests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].linkIndex, 0);
    EXPECT_EQ(records[1].firstFrame, kChunkFrames);
    ExpectStartsAsTheOtherEnds(records[1], records[0]);
}

TEST_F(AhiDeviceTest, RecordsEveryFieldOfAWrite) {
    auto a = IndexedFrames(0, 100);
    Write(first_, a, nullptr);
    Play(100);
    ASSERT_EQ(Wait(first_), 0);
    const auto records = Capture().Requests();
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records[0];
    EXPECT_EQ(record.request, first_);
    EXPECT_EQ(record.command, CMD_WRITE);
    EXPECT_EQ(record.type, AHIST_S16S);
    EXPECT_EQ(record.frequency, 44100u);
    EXPECT_EQ(record.volume, 0x10000);
    EXPECT_EQ(record.position, 0x8000);
    EXPECT_EQ(record.link, nullptr);
    EXPECT_EQ(record.linkIndex, -1);
    EXPECT_EQ(record.bytes, a);
    EXPECT_EQ(record.queuedAt, 0ns);
    EXPECT_EQ(record.startsAt, 0ns);
    EXPECT_GE(*record.completedAt, 100 * 1'000'000'000ns / 44100);
    EXPECT_EQ(record.error, 0);
}

TEST_F(AhiDeviceTest, TwoAlternatingRequestsStreamWithoutAGap) {
    // The player's pattern: queue the next chunk, then wait for the older.
    constexpr std::uint64_t kChunks = 12;
    std::vector<std::vector<std::byte>> chunks;
    for (std::uint64_t i = 0; i < kChunks; ++i) chunks.push_back(IndexedFrames(i * kChunkFrames, kChunkFrames));
    AHIRequest* current = first_;
    AHIRequest* pending = nullptr;
    for (auto& chunk : chunks) {
        Write(current, chunk, pending);
        if (pending) {
            Play(kChunkFrames);
            ASSERT_EQ(Wait(pending), 0);
        }
        pending = current;
        current = current == first_ ? second_ : first_;
    }
    Play(kChunkFrames);
    ASSERT_EQ(Wait(pending), 0);

    const auto check = CheckIndexedRecording(Capture().Timeline(), kChunks * kChunkFrames);
    EXPECT_TRUE(check.intact) << check.problem;
    const auto records = Capture().Requests();
    ASSERT_EQ(records.size(), kChunks);
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].linkIndex, std::ptrdiff_t(i - 1));
        ExpectStartsAsTheOtherEnds(records[i], records[i - 1]);
    }
}

TEST_F(AhiDeviceTest, AbortOfTheQueuedRequestLetsThePlayingOneFinish) {
    auto a = IndexedFrames(0, kChunkFrames);
    auto b = IndexedFrames(kChunkFrames, kChunkFrames);
    Write(first_, a, nullptr);
    Write(second_, b, first_);
    Play(100);
    exec::AbortIO(Io(second_));
    EXPECT_EQ(Wait(second_), IOERR_ABORTED);
    EXPECT_EQ(second_->ahir_Std.io_Actual, 0u);
    EXPECT_FALSE(Replied(first_));
    Play(kChunkFrames - 100);
    EXPECT_EQ(Wait(first_), 0);

    const auto check = CheckIndexedRecording(Capture().Timeline(), kChunkFrames);
    EXPECT_TRUE(check.intact) << check.problem;
}

TEST_F(AhiDeviceTest, AbortOfThePlayingRequestCutsItAndWhatIsLinkedBehindIt) {
    auto a = IndexedFrames(0, kChunkFrames);
    auto b = IndexedFrames(kChunkFrames, kChunkFrames);
    Write(first_, a, nullptr);
    Write(second_, b, first_);
    Play(100);
    exec::AbortIO(Io(first_));
    EXPECT_EQ(Wait(first_), IOERR_ABORTED);
    EXPECT_EQ(first_->ahir_Std.io_Actual, 100u * 4);
    EXPECT_EQ(Wait(second_), IOERR_ABORTED);

    const auto check = CheckIndexedRecording(Capture().Timeline(), 100);
    EXPECT_TRUE(check.intact) << check.problem;
}

TEST_F(AhiDeviceTest, UnlinkedRequestBehindAnAbortedOneMovesUp) {
    AHIRequest* third = NewRequest();
    std::memcpy(third, first_, sizeof(AHIRequest));
    auto a = IndexedFrames(0, kChunkFrames);
    auto c = IndexedFrames(100, 500);
    Write(first_, a, nullptr);
    Write(third, c, nullptr);
    Play(100);
    exec::AbortIO(Io(first_));
    EXPECT_EQ(Wait(first_), IOERR_ABORTED);
    Play(499);
    EXPECT_FALSE(Replied(third));
    Play(1);
    EXPECT_EQ(Wait(third), 0);

    // The first 100 frames of the aborted request, then the other one whole.
    const auto check = CheckIndexedRecording(Capture().Timeline(), 600);
    EXPECT_TRUE(check.intact) << check.problem;
}

TEST_F(AhiDeviceTest, AbortOfAFinishedRequestChangesNothing) {
    auto a = IndexedFrames(0, 10);
    Write(first_, a, nullptr);
    Play(10);
    ASSERT_EQ(Wait(first_), 0);
    exec::AbortIO(Io(first_));
    EXPECT_EQ(Wait(first_), 0);
    EXPECT_EQ(Capture().FlushCount(), 0u);
}

TEST_F(AhiDeviceTest, EmptyWriteCompletesAtOnceWhenIdleAndAfterWhatPlaysOtherwise) {
    std::vector<std::byte> none;
    Write(first_, none, nullptr);
    EXPECT_EQ(Wait(first_), 0);
    EXPECT_EQ(first_->ahir_Std.io_Actual, 0u);

    auto a = IndexedFrames(0, kChunkFrames);
    Write(first_, a, nullptr);
    Write(second_, none, first_);
    Play(kChunkFrames - 1);
    EXPECT_FALSE(Replied(second_));
    Play(1);
    EXPECT_EQ(Wait(first_), 0);
    EXPECT_EQ(Wait(second_), 0);
}

struct Refusal {
    const char* what;
    void (*spoil)(AHIRequest&);
    BYTE error;
};

class AhiDeviceRefusal : public AhiDeviceTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AhiDeviceRefusal, IsRepliedWithAnErrorAndNothingPlays) {
    auto frames = IndexedFrames(0, kChunkFrames);
    FillPlayerWrite(*first_, frames.data(), frames.size(), nullptr);
    GetParam().spoil(*first_);
    EXPECT_EQ(exec::DoIO(Io(first_)), GetParam().error);
    EXPECT_EQ(first_->ahir_Std.io_Actual, 0u);
    EXPECT_TRUE(Capture().Timeline().empty());
    EXPECT_TRUE(Capture().Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AhiDeviceRefusal,
    ::testing::Values(Refusal{"MonoSamples", [](AHIRequest& r) { r.ahir_Type = AHIST_M16S; }, AHIE_BADSAMPLETYPE},
                      Refusal{"EightBitSamples", [](AHIRequest& r) { r.ahir_Type = AHIST_S8S; }, AHIE_BADSAMPLETYPE},
                      Refusal{"OtherRate", [](AHIRequest& r) { r.ahir_Frequency = 48000; }, AHIE_BADSAMPLETYPE},
                      Refusal{"HalfAFrame", [](AHIRequest& r) { r.ahir_Std.io_Length -= 2; }, IOERR_BADLENGTH},
                      Refusal{"OddLength", [](AHIRequest& r) { r.ahir_Std.io_Length = 7; }, IOERR_BADLENGTH},
                      Refusal{"NoData", [](AHIRequest& r) { r.ahir_Std.io_Data = nullptr; }, IOERR_BADADDRESS},
                      Refusal{"Recording", [](AHIRequest& r) { r.ahir_Std.io_Command = CMD_READ; }, IOERR_NOCMD},
                      Refusal{"Quieter", [](AHIRequest& r) { r.ahir_Volume = 0x8000; }, AHIE_UNKNOWN},
                      Refusal{"PannedLeft", [](AHIRequest& r) { r.ahir_Position = 0; }, AHIE_UNKNOWN}),
    [](const ::testing::TestParamInfo<Refusal>& refusal) { return refusal.param.what; });

TEST_F(AhiDeviceTest, CloseWithRequestsOutstandingAbortsThem) {
    auto a = IndexedFrames(0, kChunkFrames);
    Write(first_, a, nullptr);
    exec::CloseDevice(Io(second_));  // a duplicate closes the opening as well
    EXPECT_EQ(Wait(first_), IOERR_ABORTED);
    first_->ahir_Std.io_Device = nullptr;  // already closed
}

TEST_F(AhiDeviceTest, EachOpeningHasAnOutputOfItsOwn) {
    AHIRequest* other = NewRequest();
    ASSERT_EQ(exec::OpenDevice(AhiDevice::kName, 0, Io(other), 0), 0);
    EXPECT_EQ(captures_.size(), 2u);
    EXPECT_NE(other->ahir_Std.io_Unit, first_->ahir_Std.io_Unit);
    exec::CloseDevice(Io(other));
}

TEST_F(AhiDeviceTest, OpenFailsForOtherUnitsAndNewerVersions) {
    AHIRequest* other = NewRequest();
    EXPECT_EQ(exec::OpenDevice(AhiDevice::kName, 1, Io(other), 0), IOERR_OPENFAIL);
    EXPECT_EQ(other->ahir_Std.io_Device, nullptr);
    other->ahir_Version = AhiDevice::kVersion + 1;
    EXPECT_EQ(exec::OpenDevice(AhiDevice::kName, 0, Io(other), 0), IOERR_OPENFAIL);
    EXPECT_NE(device_->LastOpenFailure().find("version"), std::string::npos);
}

TEST(AhiDeviceWithoutOutput, OpenFailsAndTellsWhy) {
    AhiDevice device(
        [](const AudioFormat&) {
            return AudioSinkFactory::Opened{nullptr, "no sound server answered"};
        },
        [](const std::string&) {});
    AddedDevice added(device);
    AHIRequest* request = added.NewRequest();
    EXPECT_EQ(added.Open(request), IOERR_OPENFAIL);
    EXPECT_EQ(request->ahir_Std.io_Device, nullptr);
    EXPECT_EQ(device.LastOpenFailure(), "no sound server answered");
}

// A file written as fast as possible has heard a write once it took it: the
// device replies it before SendIO returns, and the frames are in the file.
TEST(AhiDeviceOnAFastFile, RepliesEachWriteBeforeSendIOReturns) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tunavox-ahi-fast-" + std::to_string(::getpid()) + ".wav");
    AhiDevice device(
        [&path](const AudioFormat& format) {
            auto file = std::make_unique<audio::AudioWav>(path.string(), audio::WavPacing::AsFastAsPossible);
            file->Open(format);
            return AudioSinkFactory::Opened{std::move(file), {}};
        },
        [](const std::string& report) { ADD_FAILURE() << report; });
    AddedDevice added(device);
    AHIRequest* first = added.NewRequest();
    ASSERT_EQ(added.Open(first), 0);
    AHIRequest* second = added.CopyOf(first);
    auto frames = IndexedFrames(0, kChunkFrames);

    FillPlayerWrite(*first, frames.data(), frames.size(), nullptr);
    exec::SendIO(Io(first));
    EXPECT_NE(exec::CheckIO(Io(first)), nullptr);
    FillPlayerWrite(*second, frames.data(), frames.size(), first);
    exec::SendIO(Io(second));
    EXPECT_NE(exec::CheckIO(Io(second)), nullptr);
    for (AHIRequest* request : {first, second}) {
        EXPECT_EQ(exec::WaitIO(Io(request)), 0);
        EXPECT_EQ(request->ahir_Std.io_Actual, kChunkFrames * 4);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * kChunkFrames * 4);
    std::filesystem::remove(path);
}

// A file that fills up fails for good: the device says so once, keeps the
// failure for tools to ask, ends the write that failed with an error and
// refuses later ones at once. It never opens the file again, which would
// empty it: at the system clock's pace the writes below would take long
// enough for a retry.
TEST(AhiDeviceOnAFastFile, FileThatFillsUpFailsForGoodAndKeepsWhatReachedIt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tunavox-ahi-full-" + std::to_string(::getpid()) + ".wav");
    std::atomic<int> opened{0};
    tunavox::test::EventLog reports;
    AhiDevice device(
        [&](const AudioFormat& format) {
            ++opened;
            auto file = std::make_unique<audio::AudioWav>(path.string(), audio::WavPacing::AsFastAsPossible);
            if (!file->Open(format)) return AudioSinkFactory::Opened{nullptr, file->Reason()};
            return AudioSinkFactory::Opened{std::move(file), {}};
        },
        [&reports](const std::string& report) { reports.Record(report); });
    auto added = std::make_optional<AddedDevice>(device);
    AHIRequest* request = added->NewRequest();
    ASSERT_EQ(added->Open(request), 0);
    auto frames = IndexedFrames(0, kChunkFrames);
    FillPlayerWrite(*request, frames.data(), frames.size(), nullptr);
    ASSERT_EQ(exec::DoIO(Io(request)), 0);

    exec::faults::FailWavWrite(1);
    EXPECT_EQ(exec::DoIO(Io(request)), AHIE_UNKNOWN);
    // Half the bytes and one more reached the disk: half the frames count.
    EXPECT_EQ(request->ahir_Std.io_Actual, kChunkFrames / 2 * 4);
    for (int write = 0; write < 4; ++write) {
        EXPECT_EQ(exec::DoIO(Io(request)), AHIE_UNKNOWN);
        EXPECT_EQ(request->ahir_Std.io_Actual, 0u);
    }
    EXPECT_EQ(opened, 1) << "the file was opened again";
    const auto all = reports.Events();
    ASSERT_EQ(all.size(), 1u);
    for (const std::string& message : {all[0], device.OutputFailure()}) {
        EXPECT_NE(message.find("cannot write to the WAV file " + path.string()), std::string::npos) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
    EXPECT_EQ(device.FramesHeard(), kChunkFrames + kChunkFrames / 2);

    added.reset();
    exec::faults::Reset();
    EXPECT_EQ(std::filesystem::file_size(path), 44 + (kChunkFrames + kChunkFrames / 2) * 4);
    std::filesystem::remove(path);
}

// A sink whose flush waits, as one through a sound server waits for the
// server's answer, until the test lets it finish (or, should the test never
// do so, for far longer than the test waits for anything). It never plays.
class SlowFlushSink final : public audio::AudioSink {
public:
    bool Open(const AudioFormat&) override { return true; }
    bool Write(std::span<const std::byte>) override { return true; }
    std::uint64_t PlayedFrames() override { return 0; }
    std::uint64_t Flush() override {
        std::unique_lock lock(mutex_);
        flushing_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 6 * kBound, [this] { return finish_; });
        return 0;
    }
    void Close() override {}
    bool Lost() const override { return false; }
    std::string Reason() const override { return {}; }
    std::string Name() const override { return "the test's slow server"; }

    bool WaitUntilFlushing() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [this] { return flushing_; });
    }
    void FinishFlush() {
        std::lock_guard lock(mutex_);
        finish_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool flushing_ = false;
    bool finish_ = false;
};

// An abort waits for the server to drop what it holds; meanwhile the
// opening still answers what it plays through.
TEST(AhiDeviceFlushing, OpeningAnswersAQueryWhileAnAbortWaitsForTheServer) {
    SlowFlushSink* sink = nullptr;
    AhiDevice device(
        [&sink](const AudioFormat&) {
            auto made = std::make_unique<SlowFlushSink>();
            sink = made.get();
            return AudioSinkFactory::Opened{std::move(made), {}};
        },
        [](const std::string& report) { ADD_FAILURE() << report; });
    AddedDevice added(device);
    AHIRequest* request = added.NewRequest();
    ASSERT_EQ(added.Open(request), 0);
    auto frames = IndexedFrames(0, kChunkFrames);
    FillPlayerWrite(*request, frames.data(), frames.size(), nullptr);
    exec::SendIO(Io(request));

    auto abort = std::async(std::launch::async, [request] { exec::AbortIO(Io(request)); });
    ASSERT_TRUE(sink->WaitUntilFlushing());
    auto query = std::async(std::launch::async, [&device, request] { return device.OutputName(Io(request)); });
    const bool answered = query.wait_for(kBound) == std::future_status::ready;
    sink->FinishFlush();
    EXPECT_TRUE(answered) << "the query waited for the flush to end";
    EXPECT_EQ(query.get(), "the test's slow server");
    abort.get();
    EXPECT_EQ(exec::WaitIO(Io(request)), IOERR_ABORTED);
}

// A sink on a virtual clock that the test can make lose its output, as a
// sound server that dies does.
class LosableSink final : public audio::AudioSink {
public:
    bool Open(const AudioFormat& format) override {
        format_ = format;
        pacer_.emplace(clock_, format.frameRate);
        return true;
    }
    bool Write(std::span<const std::byte> frames) override {
        std::lock_guard lock(mutex_);
        if (lost_) return false;
        pacer_->Append(frames.size() / format_.BytesPerFrame());
        return true;
    }
    std::uint64_t PlayedFrames() override {
        std::lock_guard lock(mutex_);
        return pacer_->Played();
    }
    std::uint64_t Flush() override {
        std::lock_guard lock(mutex_);
        return pacer_->Cut();
    }
    void Close() override {}
    bool Lost() const override {
        std::lock_guard lock(mutex_);
        return lost_;
    }
    std::string Reason() const override { return "the test's sound server went away"; }
    std::string Name() const override { return "the test's sound server"; }
    void SetWakeup(std::function<void()> wakeup) override {
        std::lock_guard lock(mutex_);
        wakeup_ = std::move(wakeup);
    }

    void Advance(std::uint64_t frames) { clock_.Advance(std::chrono::nanoseconds(frames * 1'000'000'000 / 44100 + 1)); }
    std::uint64_t Written() const {
        std::lock_guard lock(mutex_);
        return pacer_->Written();
    }
    void Lose() {
        std::function<void()> wakeup;
        {
            std::lock_guard lock(mutex_);
            lost_ = true;
            wakeup = wakeup_;
        }
        wakeup();
    }

private:
    mutable std::mutex mutex_;
    devices::VirtualClock clock_;
    AudioFormat format_;
    std::optional<audio::ClockPacer> pacer_;
    std::function<void()> wakeup_;
    bool lost_ = false;
};

// A server that stays away after the first opening.
TEST(AhiDeviceLosingItsOutput, ReportsOnceAndGoesOnCompletingOnTheSystemClock) {
    LosableSink* sink = nullptr;
    tunavox::test::EventLog reports;
    AhiDevice device(
        [&sink](const AudioFormat& format) {
            if (sink) return AudioSinkFactory::Opened{nullptr, "no sound server answered"};
            auto made = std::make_unique<LosableSink>();
            made->Open(format);
            sink = made.get();
            return AudioSinkFactory::Opened{std::move(made), {}};
        },
        [&reports](const std::string& report) { reports.Record(report); });
    AddedDevice added(device);
    AHIRequest* a = added.NewRequest();
    ASSERT_EQ(added.Open(a), 0);
    AHIRequest* b = added.CopyOf(a);

    auto first = IndexedFrames(0, kChunkFrames);
    auto second = IndexedFrames(kChunkFrames, kChunkFrames);
    for (auto [request, frames, link] : {std::tuple{a, &first, (AHIRequest*)nullptr}, std::tuple{b, &second, a}}) {
        FillPlayerWrite(*request, frames->data(), frames->size(), link);
        exec::SendIO(Io(request));
    }
    sink->Advance(100);
    sink->Lose();

    // Both are replied once their remaining sound has taken its time on the
    // system clock, although the virtual clock never moves again.
    EXPECT_EQ(exec::WaitIO(Io(a)), 0);
    EXPECT_EQ(exec::WaitIO(Io(b)), 0);
    EXPECT_EQ(exec::DoIO(Io(a)), 0);
    const auto all = reports.Events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NE(all[0].find("the test's sound server went away"), std::string::npos) << all[0];
}

// The server dies and comes back: the writes sent meanwhile are paced by
// the system clock, and a write sent once it is back (and a retry is due)
// goes to a fresh output of its own, paced by that output.
TEST(AhiDeviceLosingItsOutput, OpensAFreshOutputOnceTheServerIsBack) {
    std::mutex mutex;
    std::vector<LosableSink*> sinks;
    std::atomic<bool> serverUp{true};
    std::atomic<int> refused{0};
    tunavox::test::EventLog reports;
    AhiDevice device(
        [&](const AudioFormat& format) {
            if (!serverUp) {
                ++refused;
                return AudioSinkFactory::Opened{nullptr, "no sound server answered"};
            }
            auto made = std::make_unique<LosableSink>();
            made->Open(format);
            std::lock_guard lock(mutex);
            sinks.push_back(made.get());
            return AudioSinkFactory::Opened{std::move(made), {}};
        },
        [&reports](const std::string& report) { reports.Record(report); });
    const auto opened = [&] {
        std::lock_guard lock(mutex);
        return sinks.size();
    };
    AddedDevice added(device);
    AHIRequest* request = added.NewRequest();
    ASSERT_EQ(added.Open(request), 0);
    // 10 ms a write, so the system clock stands in quickly.
    constexpr std::uint64_t kShort = 441;
    auto frames = IndexedFrames(0, kShort);
    const auto send = [&] {
        FillPlayerWrite(*request, frames.data(), frames.size(), nullptr);
        exec::SendIO(Io(request));
    };

    serverUp = false;
    sinks[0]->Lose();
    // While the server is away, writes complete on the system clock and
    // retries fail, until one retry is refused while the server is away.
    for (int write = 0; write < 1000 && refused == 0; ++write) {
        send();
        EXPECT_EQ(exec::WaitIO(Io(request)), 0);
    }
    ASSERT_GT(refused, 0) << "the device never tried to reopen its output";
    EXPECT_EQ(opened(), 1u);

    serverUp = true;
    for (int write = 0; write < 1000 && opened() == 1; ++write) {
        send();
        if (opened() == 1) {
            EXPECT_EQ(exec::WaitIO(Io(request)), 0);
        }
    }
    ASSERT_EQ(opened(), 2u) << "the device never reopened its output";
    // The write that found the server back plays on the fresh output: it
    // waits for that output's clock.
    LosableSink* fresh = sinks[1];
    EXPECT_EQ(fresh->Written(), kShort);
    EXPECT_EQ(exec::CheckIO(Io(request)), nullptr);
    fresh->Advance(kShort);
    EXPECT_EQ(exec::WaitIO(Io(request)), 0);
    EXPECT_EQ(request->ahir_Std.io_Actual, kShort * 4);
    const auto all = reports.Events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[1].find("again"), std::string::npos) << all[1];
}

}  // namespace
}  // namespace tunavox::test
