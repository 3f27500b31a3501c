/*
 * Fills in the 44 bytes of a WAV header for 16-bit PCM at fixed offsets, splitting numbers into
 * bytes by shifts, low byte first, so that the host's own byte order plays no part.
 */
#include "system/devices/audio/WavHeader.h"

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

constexpr std::uint64_t kLargestSize = 0xFFFFFFFF;
constexpr std::uint32_t kRiffOverhead = 36;  // the RIFF size counts the bytes after it, up to the data

void PutLittle16(std::byte* at, std::uint16_t value) {
    at[0] = std::byte(value & 0xFF);
    at[1] = std::byte(value >> 8);
}

void PutLittle32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = std::byte((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::array<std::byte, kWavHeaderBytes> MakeWavHeader(const AudioFormat& format,
                                                     std::optional<std::uint64_t> dataFrames) {
    // Without a count the data size starts at the largest value. The RIFF sum is made in 64 bits,
    // so adding 36 to it goes past 0xFFFFFFFF and is cut back rather than wrapping to 35. For 1000
    // frames of 4 bytes the sizes are 4000 and 4036.
    const std::uint64_t dataBytes = dataFrames ? *dataFrames * format.BytesPerFrame() : kLargestSize;
    std::array<std::byte, kWavHeaderBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    PutLittle32(&header[4], std::uint32_t(std::min(kRiffOverhead + dataBytes, kLargestSize)));
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutLittle32(&header[16], 16);  // size of the fmt chunk
    PutLittle16(&header[20], 1);   // PCM
    PutLittle16(&header[22], std::uint16_t(format.channels));
    PutLittle32(&header[24], format.frameRate);
    PutLittle32(&header[28], format.frameRate * format.BytesPerFrame());
    PutLittle16(&header[32], std::uint16_t(format.BytesPerFrame()));
    PutLittle16(&header[34], 16);  // bits per sample
    std::memcpy(&header[36], "data", 4);
    PutLittle32(&header[40], std::uint32_t(std::min(dataBytes, kLargestSize)));
    return header;
}

}  // namespace audio
