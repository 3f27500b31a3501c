// The per-channel rule of ConvertChunk, the reference every kernel matches.
#include "ConversionBuffers.h"
#include "player/convert/ConvertChunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct SampleExample {
    std::uint8_t volume;
    std::uint8_t input[2];     // disc order: least significant byte first
    std::uint8_t expected[2];  // most significant byte first
};

// The byte-level cases of the conversion: full volume is exact, zero is
// silence, and the shift rounds towards minus infinity.
constexpr SampleExample kExamples[] = {
    {255, {0x34, 0x12}, {0x12, 0x34}}, {0, {0x34, 0x12}, {0x00, 0x00}},
    {128, {0x00, 0x80}, {0xC0, 0x00}},  // -32768 -> -16384
    {128, {0xFF, 0xFF}, {0xFF, 0xFF}},  // -1 -> -1
    {128, {0x01, 0x00}, {0x00, 0x00}},  // 1 -> 0
    {254, {0xFF, 0x7F}, {0x7E, 0xFF}},  // 32767 -> 32511
    {255, {0x00, 0x80}, {0x80, 0x00}},  // -32768 unchanged
    {1, {0x00, 0x80}, {0xFF, 0x80}},    // -32768 -> -128
};

TEST(ConvertChunk, ByteExamplesHoldInEitherChannel) {
    for (const SampleExample& example : kExamples) {
        SCOPED_TRACE(testing::Message() << "volume " << int{example.volume});
        const std::uint8_t input[8] = {example.input[0], example.input[1], 0x11, 0x22, 0x33, 0x44,
                                       example.input[0], example.input[1]};
        std::uint8_t output[8] = {};
        // The sample in the first channel of pair 0 and the second of pair 1;
        // the other channel is at full volume and must come out unchanged.
        ConvertChunk(input, output, 4, example.volume, 255);
        ConvertChunk(input + 4, output + 4, 4, 255, example.volume);
        const std::vector<std::uint8_t> expected = HostBytes(example.expected[0], example.expected[1]);
        EXPECT_EQ(std::vector<std::uint8_t>(output, output + 2), expected);
        EXPECT_EQ(std::vector<std::uint8_t>(output + 6, output + 8), expected);
        EXPECT_EQ(std::vector<std::uint8_t>(output + 2, output + 4), HostBytes(0x22, 0x11));
        EXPECT_EQ(std::vector<std::uint8_t>(output + 4, output + 6), HostBytes(0x44, 0x33));
    }
}

TEST(ConvertChunk, LeftSilentRightFull) {
    PlacedBuffer source(0, 8 * 4);
    FillSamples(source.data(), source.size());
    std::vector<std::uint8_t> output(source.size(), 0x5A);
    ConvertChunk(source.data(), output.data(), static_cast<std::uint32_t>(output.size()), 0, 255);
    for (std::size_t pair = 0; pair < 8; ++pair) {
        const std::uint8_t* in = source.data() + 4 * pair;
        const std::uint8_t* out = output.data() + 4 * pair;
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 2), HostBytes(0, 0)) << "pair " << pair;
        EXPECT_EQ(std::vector<std::uint8_t>(out + 2, out + 4), HostBytes(in[3], in[2])) << "pair " << pair;
    }
}

// Division rounding towards minus infinity, written without shifts.
std::int16_t FloorDivide(int numerator, int denominator) {
    int quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --quotient;
    return static_cast<std::int16_t>(quotient);
}

// Every 16-bit value at every volume against the arithmetic definition:
// floor(s * v / 256) below full volume, s itself at full volume.
TEST(ConvertChunk, EveryValueAtEveryVolume) {
    constexpr std::uint32_t kValues = 65536;
    std::vector<std::uint8_t> input(kValues * 2);
    for (std::uint32_t value = 0; value < kValues; ++value) {
        input[2 * value] = static_cast<std::uint8_t>(value);
        input[2 * value + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::vector<std::int16_t> output(kValues);
    for (int volume = 0; volume <= 255; ++volume) {
        const auto v = static_cast<std::uint8_t>(volume);
        ConvertChunk(input.data(), output.data(), static_cast<std::uint32_t>(input.size()), v, v);
        int mismatches = 0;
        for (std::uint32_t value = 0; value < kValues && mismatches < 5; ++value) {
            const auto sample = static_cast<std::int16_t>(value);
            const auto expected = volume == 255 ? sample : FloorDivide(sample * volume, 256);
            if (output[value] != expected) {
                ++mismatches;
                ADD_FAILURE() << "volume " << volume << ", sample " << sample << ": got " << output[value]
                              << ", expected " << expected;
            }
        }
    }
}

// A count that is not a multiple of 4 converts the whole pairs only: the
// remainder is not read (the source ends with the allocation) and its
// destination bytes keep what they held.
TEST(ConvertChunk, RemainderIsNeitherReadNorWritten) {
    for (std::uint32_t byteCount : {1u, 2u, 3u, 6u, 41u, 35283u}) {
        SCOPED_TRACE(testing::Message() << byteCount << " bytes");
        PlacedBuffer source(0, byteCount);
        FillSamples(source.data(), source.size());
        PlacedBuffer destination(0, byteCount, 8);
        ConvertChunk(source.data(), destination.data(), byteCount, 200, 255);
        const std::uint32_t whole = byteCount / 4 * 4;
        for (std::uint32_t i = whole; i < byteCount; ++i) EXPECT_EQ(destination.data()[i], PlacedBuffer::kGuard);
        EXPECT_TRUE(destination.GuardsIntact());
        if (whole > 0) {
            EXPECT_EQ(std::vector<std::uint8_t>(destination.data() + whole - 2, destination.data() + whole),
                      HostBytes(source.data()[whole - 1], source.data()[whole - 2]));
        }
    }
}

}  // namespace
