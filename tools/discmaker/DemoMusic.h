// The music of the demo disc: a few short tunes a person can tell apart (a
// melody, a chord progression ...), one per track, over a soft low drone
// that runs on across the track boundaries, so that a gap or a repeated
// frame between tracks is heard as a click.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace discmaker {

inline constexpr unsigned kDemoTunes = 4;

// The tune's name and its length in CD frames (1 to kDemoTunes).
std::string DemoTuneName(unsigned tune);
std::uint32_t DemoTuneFrames(unsigned tune);

// Writes 16-bit little-endian stereo samples of the tune from sample
// `trackSample` of its track on; the drone is taken at sample `discSample`
// of the disc, so it continues whatever the track.
void WriteDemoTune(unsigned tune, std::uint64_t trackSample, std::uint64_t discSample, std::span<std::uint8_t> bytes);

}  // namespace discmaker
