// The header of a WAV file of 16-bit PCM (RIFF, a fmt chunk, then the data
// chunk's header), little-endian on every host.
#pragma once

#include "system/devices/audio/AudioSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace audio {

inline constexpr std::size_t kWavHeaderBytes = 44;

// The header of a file whose data chunk holds the given frames. Without a
// count (a stream whose length is not known) both sizes say 0xFFFFFFFF, as
// other tools write them to a pipe; sizes past that are cut to it.
std::array<std::byte, kWavHeaderBytes> MakeWavHeader(const AudioFormat& format,
                                                     std::optional<std::uint64_t> dataFrames);

}  // namespace audio
