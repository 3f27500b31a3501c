// The PulseAudio and ALSA back-ends against a real sound server that the
// test starts itself, PulseAudio and PipeWire each; what the server's sink
// plays is recorded from its monitor and compared frame by frame with what
// was written.
#include "devices/audio/IndexedSignal.h"
#include "devices/audio/MonitorRecording.h"
#include "devices/audio/PulseTestServer.h"
#include "support/HostPieces.h"
#include "system/devices/audio/AudioAlsa.h"
#include "system/devices/audio/AudioPulse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tunavox::test {
namespace {

using audio::AudioFormat;
using audio::AudioSink;
using namespace std::chrono_literals;

constexpr std::uint64_t kChunkFrames = 8820;  // 0.2 s
constexpr std::uint64_t kBytesPerFrame = 4;

// Waits until the sink says the frame has been heard, looking each time the
// server's monitor delivers sound; false when the bound passes first (the
// sink is stuck) or the sink is lost.
bool WaitUntilPlayed(AudioSink& sink, std::uint64_t frame, MonitorRecording& clock, std::chrono::milliseconds bound) {
    return clock.WaitUntil([&] { return sink.PlayedFrames() >= frame || sink.Lost(); }, bound) && !sink.Lost();
}

// Writes the chunks as ahi.device does for a player: one chunk playing and
// the next one queued behind it, each written once the one before the
// previous has been heard.
void PlayChunksLikeThePlayer(AudioSink& sink, std::uint64_t chunks, MonitorRecording& clock) {
    std::vector<std::uint64_t> ends;
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        if (chunk >= 2) {
            ASSERT_TRUE(WaitUntilPlayed(sink, ends[chunk - 2], clock, 5s))
                << "chunk " << chunk - 2 << " never finished";
        }
        ASSERT_TRUE(sink.Write(IndexedFrames(chunk * kChunkFrames, kChunkFrames))) << sink.Reason();
        ends.push_back((chunk + 1) * kChunkFrames);
    }
    ASSERT_TRUE(WaitUntilPlayed(sink, ends.back(), clock, 5s));
}

// Rings when the sink reports a change (its loss), so a test waits for it.
class SinkWatch {
public:
    explicit SinkWatch(AudioSink& sink) : sink_(sink) {
        sink_.SetWakeup([this] {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
    }
    ~SinkWatch() { sink_.SetWakeup(nullptr); }

    bool WaitForLoss(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return sink_.Lost(); });
    }

private:
    AudioSink& sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

struct Backend {
    const char* name;
    std::function<std::unique_ptr<AudioSink>()> make;
};

class RealServer : public ::testing::TestWithParam<std::tuple<Backend, SoundServer>> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.Start(why)) << why;
    }

    const Backend& Output() const { return std::get<0>(GetParam()); }

    std::unique_ptr<AudioSink> OpenSink(const Backend& backend) {
        auto sink = backend.make();
        if (!sink->Open(AudioFormat{})) {
            ADD_FAILURE() << backend.name << ": " << sink->Reason();
            return nullptr;
        }
        return sink;
    }

    PulseTestServer server_{std::get<1>(GetParam())};
};

TEST_P(RealServer, PlaysLinkedChunksBitExactWithoutGaps) {
    if (std::string(Output().name) == "alsa-pulse") {
        TUNAVOX_NEEDS_HOST_PIECE(audio::AudioAlsa("pulse").Open(AudioFormat{}),
                                 "ALSA's pulse plugin (libasound2-plugins)");
    }
    MonitorRecording recording;
    std::string why;
    ASSERT_TRUE(recording.Start(server_.Monitor(), server_.ClientEnvironment(), why)) << why;
    auto sink = OpenSink(Output());
    ASSERT_TRUE(sink);

    constexpr std::uint64_t kChunks = 10;
    PlayChunksLikeThePlayer(*sink, kChunks, recording);
    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s));
    sink->Close();

    const auto check = CheckIndexedRecording(recording.Finish(), kChunks * kChunkFrames);
    EXPECT_TRUE(check.intact) << check.problem;
}

std::string OutputOnServer(const ::testing::TestParamInfo<std::tuple<Backend, SoundServer>>& instance) {
    const std::string output = std::get<0>(instance.param).name;
    return (output == "pulse" ? "Pulse" : "AlsaPulsePlugin") + std::string("On") +
           SoundServerName(std::get<1>(instance.param));
}

const Backend kPulse{"pulse", [] { return std::make_unique<audio::AudioPulse>(); }};
const Backend kAlsaPulse{"alsa-pulse", [] { return std::make_unique<audio::AudioAlsa>("pulse"); }};

INSTANTIATE_TEST_SUITE_P(Backends, RealServer,
                         ::testing::Combine(::testing::Values(kPulse), ::testing::ValuesIn(kSoundServers)),
                         OutputOnServer);
// Through PipeWire, ALSA's pulse plugin holds back a last piece shorter than
// the graph's cycle until the device is drained, which this sink does not
// do while it plays; so it runs against PulseAudio only.
INSTANTIATE_TEST_SUITE_P(AlsaBackends, RealServer,
                         ::testing::Combine(::testing::Values(kAlsaPulse), ::testing::Values(SoundServer::PulseAudio)),
                         OutputOnServer);

class RealPulse : public ::testing::TestWithParam<SoundServer> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.Start(why)) << why;
        ASSERT_TRUE(sink_.Open(AudioFormat{})) << sink_.Reason();
    }

    PulseTestServer server_{GetParam()};
    audio::AudioPulse sink_;
};

TEST_P(RealPulse, FlushDropsWhatWasNotHeardAndWritingGoesOnAtTheCut) {
    MonitorRecording recording;
    std::string why;
    ASSERT_TRUE(recording.Start(server_.Monitor(), server_.ClientEnvironment(), why)) << why;

    // Two seconds queued, cut after about a quarter of a second; the signal
    // then goes on from the frame at the cut, so the recording is one
    // unbroken signal exactly when everything before the cut was heard and
    // nothing after it. The server plays silence between the flush and the
    // next write's arrival, which a busy machine makes longer: that silence
    // is allowed at the cut and nowhere else.
    ASSERT_TRUE(sink_.Write(IndexedFrames(0, 10 * kChunkFrames)));
    ASSERT_TRUE(WaitUntilPlayed(sink_, 11025, recording, 5s));
    const std::uint64_t cut = sink_.Flush();
    EXPECT_GE(cut, 11025u);
    EXPECT_LT(cut, 10 * kChunkFrames);
    EXPECT_LE(sink_.PlayedFrames(), cut);
    ASSERT_TRUE(sink_.Write(IndexedFrames(cut, kChunkFrames)));
    ASSERT_TRUE(WaitUntilPlayed(sink_, cut + kChunkFrames, recording, 5s));
    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s));

    const auto check = CheckIndexedRecording(recording.Finish(), cut + kChunkFrames, 0, cut);
    EXPECT_TRUE(check.intact) << check.problem;
}

// A player paused after its stream ran dry: the server read on past the
// last frame, in silence, before the flush. The cut is the last frame
// written, and what is written next is heard whole, from its first frame.
TEST_P(RealPulse, FlushAfterTheStreamRanDryCutsAtTheLastFrameWritten) {
    MonitorRecording recording;
    std::string why;
    ASSERT_TRUE(recording.Start(server_.Monitor(), server_.ClientEnvironment(), why)) << why;

    ASSERT_TRUE(sink_.Write(IndexedFrames(0, kChunkFrames)));
    ASSERT_TRUE(WaitUntilPlayed(sink_, kChunkFrames, recording, 5s));
    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s)) << "the server never ran dry";
    EXPECT_EQ(sink_.Flush(), kChunkFrames);
    ASSERT_TRUE(sink_.Write(IndexedFrames(kChunkFrames, kChunkFrames)));
    ASSERT_TRUE(WaitUntilPlayed(sink_, 2 * kChunkFrames, recording, 5s));
    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s));

    const auto check = CheckIndexedRecording(recording.Finish(), 2 * kChunkFrames, 0, kChunkFrames);
    EXPECT_TRUE(check.intact) << check.problem;
}

TEST_P(RealPulse, ServerThatDiesIsReportedAndNothingWaits) {
    MonitorRecording recording;
    std::string why;
    ASSERT_TRUE(recording.Start(server_.Monitor(), server_.ClientEnvironment(), why)) << why;
    SinkWatch watch(sink_);
    ASSERT_TRUE(sink_.Write(IndexedFrames(0, 10 * kChunkFrames)));
    ASSERT_TRUE(WaitUntilPlayed(sink_, 4410, recording, 5s));
    server_.Kill();

    // The loss shows without a further call: the sink notices the closed
    // connection on its own and says so.
    ASSERT_TRUE(watch.WaitForLoss(5s));
    EXPECT_NE(sink_.Reason().find(server_.ServerString()), std::string::npos) << sink_.Reason();
    const std::uint64_t played = sink_.PlayedFrames();
    EXPECT_LT(played, 10 * kChunkFrames);
    EXPECT_FALSE(sink_.Write(IndexedFrames(0, kChunkFrames)));
    EXPECT_EQ(sink_.Flush(), played);
}

// Handed over, the loop runs in the taker's waits: a wait ends once a
// request's end has been heard, and a Wake from another thread, even one
// made before the wait, ends it at once. The bound only keeps a broken
// sink from hanging the test: a working one ends each wait in a fraction
// of it.
TEST_P(RealPulse, LoopHandedOverEndsEachWaitWhenAnEndIsHeardOrWhenWoken) {
    constexpr auto kBound = 20s;
    ASSERT_TRUE(sink_.HandOverLoop());
    const std::vector<std::uint64_t> ends{kChunkFrames, 2 * kChunkFrames};
    ASSERT_TRUE(sink_.RingWhenPlayed(ends));
    ASSERT_TRUE(sink_.Write(IndexedFrames(0, 2 * kChunkFrames))) << sink_.Reason();
    for (const std::uint64_t end : ends) {
        const auto start = std::chrono::steady_clock::now();
        while (sink_.PlayedFrames() < end && !sink_.Lost()) sink_.WaitFor(kBound);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << "no ring for the end at frame " << end;
        EXPECT_GE(sink_.PlayedFrames(), end) << sink_.Reason();
    }

    std::thread waker([this] { sink_.Wake(); });
    waker.join();
    const auto start = std::chrono::steady_clock::now();
    sink_.WaitFor(kBound);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << "the wait outlasted a Wake";
}

INSTANTIATE_TEST_SUITE_P(Servers, RealPulse, ::testing::ValuesIn(kSoundServers),
                         [](const ::testing::TestParamInfo<SoundServer>& server) {
                             return SoundServerName(server.param);
                         });

TEST(PulseWithoutServer, OpenFailsAndSaysWhereItLooked) {
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string previous = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/tunavox/native", 1);
    audio::AudioPulse sink;
    EXPECT_FALSE(sink.Open(AudioFormat{}));
    EXPECT_NE(sink.Reason().find("no sound server answered at unix:/nonexistent/tunavox/native"), std::string::npos)
        << sink.Reason();
    if (saved) {
        setenv("PULSE_SERVER", previous.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace tunavox::test
