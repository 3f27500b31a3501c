// The sinks that keep time with a clock (null, WAV in real time) and the WAV
// file's bytes, on a virtual clock the test advances; a WAV stream, and a
// WAV file on a disk that fills up.
#include "devices/audio/IndexedSignal.h"
#include "system/devices/audio/AudioNull.h"
#include "system/devices/audio/AudioWav.h"
#include "system/exec/FaultInjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace tunavox::test {
namespace {

using audio::AudioFormat;
using devices::VirtualClock;
using namespace std::chrono_literals;

TEST(AudioNull, PlaysAtTheFrameRateOfItsClock) {
    VirtualClock clock;
    audio::AudioNull sink(clock);
    ASSERT_TRUE(sink.Open(AudioFormat{}));
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 44100)));
    EXPECT_EQ(sink.PlayedFrames(), 0u);
    clock.Advance(250ms);
    EXPECT_EQ(sink.PlayedFrames(), 11025u);
    clock.Advance(10s);
    EXPECT_EQ(sink.PlayedFrames(), 44100u) << "never more than was written";
}

TEST(AudioNull, WriteAfterRunningDryStartsThenAndWriteWhilePlayingFollowsOn) {
    VirtualClock clock;
    audio::AudioNull sink(clock);
    ASSERT_TRUE(sink.Open(AudioFormat{}));
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 4410)));
    clock.Advance(1s);  // ran dry 0.9 s ago
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 4410)));
    EXPECT_EQ(sink.PlayedFrames(), 4410u);
    clock.Advance(50ms);
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 4410)));  // while playing: behind the rest
    clock.Advance(100ms);
    EXPECT_EQ(sink.PlayedFrames(), 4410u + 6615u);
}

TEST(AudioNull, FlushCutsAtThePlayedFrameAndWritingGoesOnFromThere) {
    VirtualClock clock;
    audio::AudioNull sink(clock);
    ASSERT_TRUE(sink.Open(AudioFormat{}));
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 44100)));
    clock.Advance(100ms);
    EXPECT_EQ(sink.Flush(), 4410u);
    clock.Advance(100ms);
    EXPECT_EQ(sink.PlayedFrames(), 4410u);
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 441)));
    clock.Advance(5ms);
    EXPECT_EQ(sink.PlayedFrames(), 4410u + 220u);
}

class AudioWavTest : public ::testing::Test {
protected:
    std::vector<std::byte> ReadFile() const {
        std::ifstream file(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::byte> result(bytes.size());
        std::memcpy(result.data(), bytes.data(), bytes.size());
        return result;
    }

    static std::uint32_t Little32(const std::vector<std::byte>& bytes, std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
               std::uint32_t(bytes[at + 3]) << 24;
    }

    // What the file must hold: the samples in little-endian order.
    static std::vector<std::byte> LittleEndian(std::vector<std::byte> samples) {
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
        }
        return samples;
    }

    void TearDown() override {
        exec::faults::Reset();
        std::filesystem::remove(path_);
    }

    // The header's sizes and the samples of a file (or stream) that holds
    // the first `frames` frames of the indexed signal.
    static void ExpectWavOf(const std::vector<std::byte>& file, std::uint64_t frames, std::uint32_t statedDataBytes) {
        ASSERT_EQ(file.size(), 44u + frames * 4);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(Little32(file, 4), std::min<std::uint64_t>(36u + std::uint64_t(statedDataBytes), 0xFFFFFFFF));
        EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
        EXPECT_EQ(Little32(file, 40), statedDataBytes);
        const auto samples = LittleEndian(std::vector<std::byte>(file.begin() + 44, file.end()));
        const auto check = CheckIndexedRecording(samples, frames);
        EXPECT_TRUE(check.intact) << check.problem;
    }

    // A file name of the test's own; a parameterised test's name holds a '/'.
    static std::string TestFileName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "tunavox-wav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + name + ".wav";
    }

    std::string path_ = (std::filesystem::temp_directory_path() / TestFileName()).string();
};

TEST_F(AudioWavTest, AsFastAsPossibleWritesAPlayableFileOfExactlyTheFrames) {
    audio::AudioWav sink(path_, audio::WavPacing::AsFastAsPossible);
    ASSERT_TRUE(sink.Open(AudioFormat{})) << sink.Reason();
    const auto first = IndexedFrames(0, 1000);
    const auto second = IndexedFrames(1000, 500);
    ASSERT_TRUE(sink.Write(first));
    EXPECT_EQ(sink.PlayedFrames(), 1000u) << "written counts as played";
    ASSERT_TRUE(sink.Write(second));
    sink.Close();

    const auto file = ReadFile();
    ASSERT_EQ(file.size(), 44u + 1500 * 4);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(Little32(file, 4), 36u + 1500 * 4);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Little32(file, 16), 16u);
    EXPECT_EQ(Little32(file, 20), 1u | 2u << 16);  // PCM, two channels
    EXPECT_EQ(Little32(file, 24), 44100u);
    EXPECT_EQ(Little32(file, 28), 44100u * 4);
    EXPECT_EQ(Little32(file, 32), 4u | 16u << 16);  // frame size, bits per sample
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    EXPECT_EQ(Little32(file, 40), 1500u * 4);
    const auto expected = LittleEndian(IndexedFrames(0, 1500));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));
}

TEST_F(AudioWavTest, RealTimeFileLosesWhatAFlushCutOff) {
    VirtualClock clock;
    audio::AudioWav sink(path_, clock);
    ASSERT_TRUE(sink.Open(AudioFormat{})) << sink.Reason();
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 44100)));
    clock.Advance(100ms);
    EXPECT_EQ(sink.PlayedFrames(), 4410u);
    const std::uint64_t cut = sink.Flush();
    EXPECT_EQ(cut, 4410u);
    ASSERT_TRUE(sink.Write(IndexedFrames(cut, 100)));
    sink.Close();

    const auto file = ReadFile();
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(Little32(file, 40), (cut + 100) * 4);
    auto samples = std::vector<std::byte>(file.begin() + 44, file.end());
    samples = LittleEndian(std::move(samples));  // back to host order
    const auto check = CheckIndexedRecording(samples, cut + 100);
    EXPECT_TRUE(check.intact) << check.problem;
}

TEST_F(AudioWavTest, FileThatCannotBeMadeSaysWhichAndWhy) {
    audio::AudioWav sink("/nonexistent-folder/out.wav", audio::WavPacing::AsFastAsPossible);
    EXPECT_FALSE(sink.Open(AudioFormat{}));
    EXPECT_NE(sink.Reason().find("/nonexistent-folder/out.wav"), std::string::npos) << sink.Reason();
    EXPECT_NE(sink.Reason().find("No such file or directory"), std::string::npos) << sink.Reason();
}

// A full disk cuts a write short: the whole frames that reached the file
// stay and its header counts them, part of a frame does not, and the sink
// fails for good (it is no server that may come back).
TEST_F(AudioWavTest, WriteCutShortByAFullDiskLeavesAValidFileAndFailsForGood) {
    audio::AudioWav sink(path_, audio::WavPacing::AsFastAsPossible);
    ASSERT_TRUE(sink.Open(AudioFormat{})) << sink.Reason();
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 1000)));
    exec::faults::FailWavWrite(1);
    EXPECT_FALSE(sink.Write(IndexedFrames(1000, 1000)));
    EXPECT_TRUE(sink.Failed());
    EXPECT_FALSE(sink.Lost());
    EXPECT_NE(sink.Reason().find("cannot write to the WAV file " + path_), std::string::npos) << sink.Reason();
    EXPECT_NE(sink.Reason().find("No space left on device"), std::string::npos) << sink.Reason();
    // Half the bytes and one more reached the disk: 500 frames and a byte.
    EXPECT_EQ(sink.PlayedFrames(), 1500u);
    EXPECT_FALSE(sink.Write(IndexedFrames(1500, 10))) << "written after a final failure";
    sink.Close();
    ExpectWavOf(ReadFile(), 1500, 1500 * 4);
}

struct StreamCase {
    const char* what;
    std::optional<std::uint64_t> announced;
    std::uint32_t statedDataBytes;
};

class AudioWavStream : public AudioWavTest, public ::testing::WithParamInterface<StreamCase> {};

// A pipe cannot go back to its header: the header goes first and states the
// announced length, or the largest sizes when none was announced.
TEST_P(AudioWavStream, HeaderGoesFirstAndTheSamplesFollowIt) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_ << ": " << std::strerror(errno);
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    audio::AudioWav sink(path_, audio::WavPacing::AsFastAsPossible, GetParam().announced);
    ASSERT_TRUE(sink.Open(AudioFormat{})) << sink.Reason();
    ASSERT_TRUE(sink.Write(IndexedFrames(0, 1000)));
    ASSERT_TRUE(sink.Write(IndexedFrames(1000, 500)));
    EXPECT_EQ(sink.PlayedFrames(), 1500u);
    EXPECT_EQ(sink.Flush(), 1500u) << "a stream keeps what it sent";
    sink.Close();
    // All of it waits in the pipe, whose writer has gone: read to the end.
    std::vector<std::byte> stream;
    std::byte block[4096];
    for (ssize_t got; (got = ::read(reader, block, sizeof block)) > 0;) stream.insert(stream.end(), block, block + got);
    ::close(reader);
    ExpectWavOf(stream, 1500, GetParam().statedDataBytes);
}

INSTANTIATE_TEST_SUITE_P(Pipe, AudioWavStream,
                         ::testing::Values(StreamCase{"LengthAnnounced", 1500, 1500 * 4},
                                           StreamCase{"LengthUnknown", std::nullopt, 0xFFFFFFFF}),
                         [](const ::testing::TestParamInfo<StreamCase>& c) { return c.param.what; });

}  // namespace
}  // namespace tunavox::test
