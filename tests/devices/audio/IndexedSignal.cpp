/*
 * Makes a signal whose frames can be told apart and checks recordings against it. IndexedFrames
 * packs an index into each frame and IndexOf unpacks it; CheckIndexedRecording walks a recording
 * once, comparing the frame found with the one expected, and stops at the first difference with a
 * message. Bytes left over after the last whole frame are ignored.
 */
#include "devices/audio/IndexedSignal.h"

#include <cstring>

namespace tunavox::test {
namespace {

constexpr std::uint16_t kMarker = 0x4000;
constexpr std::uint16_t kMarkerMask = 0xC000;

struct Frame {
    std::uint16_t left;
    std::uint16_t right;
};

Frame FrameAt(std::span<const std::byte> recording, std::uint64_t index) {
    Frame frame;
    std::memcpy(&frame, recording.data() + index * sizeof(Frame), sizeof frame);
    return frame;
}

bool IsSilence(Frame frame) { return frame.left == 0 && frame.right == 0; }

std::optional<std::uint64_t> IndexOf(Frame frame) {
    if (IsSilence(frame) || (frame.right & kMarkerMask) != kMarker) return std::nullopt;
    // Undoes the packing in IndexedFrames: left 0x1171 and right 0x4001 give 0x11171, which is
    // 70001, so index 70000.
    return ((std::uint64_t(frame.right & ~kMarkerMask) << 16) | frame.left) - 1;
}

std::string Describe(Frame frame) {
    if (IsSilence(frame)) return "silence";
    if (const auto index = IndexOf(frame)) return "frame " + std::to_string(*index);
    return "a frame that is not part of the signal";
}

}  // namespace

std::vector<std::byte> IndexedFrames(std::uint64_t first, std::uint64_t count) {
    std::vector<std::byte> bytes(count * sizeof(Frame));
    for (std::uint64_t i = 0; i < count; ++i) {
        // The added one keeps frame 0 from being all zeros apart from its marker. Index 70000
        // becomes 70001, or 0x11171: left 0x1171, right 0x4001.
        const std::uint64_t value = first + i + 1;
        const Frame frame{std::uint16_t(value & 0xFFFF), std::uint16_t(kMarker | ((value >> 16) & 0x3FFF))};
        std::memcpy(bytes.data() + i * sizeof(Frame), &frame, sizeof frame);
    }
    return bytes;
}

std::optional<std::uint64_t> FirstIndexedFrame(std::span<const std::byte> recording) {
    const std::uint64_t frames = recording.size() / sizeof(Frame);
    for (std::uint64_t at = 0; at < frames; ++at) {
        // The first frame that is not silence decides, even when it is not part of the signal; the
        // result is then empty.
        if (!IsSilence(FrameAt(recording, at))) return IndexOf(FrameAt(recording, at));
    }
    return std::nullopt;
}

SignalCheck CheckIndexedRecording(std::span<const std::byte> recording, std::uint64_t count, std::uint64_t first,
                                  std::optional<std::uint64_t> silenceBefore) {
    SignalCheck check;
    const std::uint64_t frames = recording.size() / sizeof(Frame);
    std::uint64_t at = 0;
    while (at < frames && IsSilence(FrameAt(recording, at))) ++at;
    check.leadingSilence = at;
    for (std::uint64_t expected = first; expected < first + count; ++expected, ++at) {
        if (at == frames) {
            check.problem =
                "the recording ends before frame " + std::to_string(expected) + " of " + std::to_string(first + count);
            return check;
        }
        // An empty silenceBefore equals no index. The skip stops at the last frame at the latest,
        // so the read below stays inside the recording.
        if (expected == silenceBefore) {
            while (at + 1 < frames && IsSilence(FrameAt(recording, at))) ++at;
        }
        const std::string expectedText = "frame " + std::to_string(expected);
        const std::string found = Describe(FrameAt(recording, at));
        // The texts match only for the right index, since silence and foreign frames have wordings
        // of their own.
        if (found != expectedText) {
            check.problem = "where " + expectedText + " belongs, the recording has " + found;
            // Looks past a gap to tell its length and what follows, as in "silence for 3 frames,
            // then frame 12".
            std::uint64_t next = at;
            while (next < frames && IsSilence(FrameAt(recording, next))) ++next;
            if (next > at && next < frames) {
                check.problem +=
                    " for " + std::to_string(next - at) + " frames, then " + Describe(FrameAt(recording, next));
            }
            return check;
        }
    }
    for (; at < frames; ++at) {
        if (!IsSilence(FrameAt(recording, at))) {
            check.problem = "after the last frame the recording has " + Describe(FrameAt(recording, at));
            return check;
        }
    }
    check.intact = true;
    return check;
}

}  // namespace tunavox::test
