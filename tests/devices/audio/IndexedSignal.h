// A test signal whose every stereo frame carries its own index, so that a
// recording shows at once whether a frame was lost, repeated, altered or
// preceded by a gap. Frame i holds i + 1 in 30 bits: the low 16 bits in the
// left sample, the high 14 bits under a marker bit in the right one, so no
// frame of the signal is silence and swapped channels are noticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tunavox::test {

// Frames [first, first + count) of the signal, 16-bit stereo in host order.
std::vector<std::byte> IndexedFrames(std::uint64_t first, std::uint64_t count);

struct SignalCheck {
    bool intact = false;
    std::string problem;               // what is wrong and where, when not intact
    std::uint64_t leadingSilence = 0;  // frames of silence before the signal
};

// Checks that the recording (16-bit stereo, host order) is silence, then
// frames first to first + count - 1 of the signal, each exactly once and in
// order with nothing between them, then silence to its end. With
// `silenceBefore`, a run of silence may come just before that one frame:
// where the signal stopped and went on (a flush), the server plays silence
// until the next frame reaches it.
SignalCheck CheckIndexedRecording(std::span<const std::byte> recording, std::uint64_t count, std::uint64_t first = 0,
                                  std::optional<std::uint64_t> silenceBefore = std::nullopt);
// The index of the first frame of the signal in the recording, if any.
std::optional<std::uint64_t> FirstIndexedFrame(std::span<const std::byte> recording);

}  // namespace tunavox::test
