// The sinks that keep time with a clock (null, WAV in real time) and the WAV
// file's bytes, on a virtual clock the test advances.
#include "devices/audio/IndexedSignal.h"
#include "system/devices/audio/AudioNull.h"
#include "system/devices/audio/AudioWav.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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

    void TearDown() override { std::filesystem::remove(path_); }

    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("tunavox-wav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
                            .string();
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

}  // namespace
}  // namespace tunavox::test
