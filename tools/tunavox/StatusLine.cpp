#include "tools/tunavox/StatusLine.h"

#include <algorithm>
#include <cstdio>

namespace tunavox::tool {
namespace {

constexpr unsigned kBarWidth = 20;

}  // namespace

std::string ProgressBar(std::uint64_t done, std::uint64_t total, unsigned width) {
    const unsigned filled = total == 0 ? 0 : unsigned(std::min<std::uint64_t>(done, total) * width / total);
    return std::string(filled, '#') + std::string(width - filled, '-');
}

unsigned VolumePercent(UBYTE volume) { return (unsigned(volume) * 100 + 127) / 255; }

std::string FormatStatusLine(const PlayerView& view) {
    const TitleTimeRecord& times = view.times;
    char line[160];
    std::snprintf(line, sizeof line, "%-8s  track %u/%u  %s / %s  [%s]  total %s / %s  vol L %u%% R %u%%",
                  StateName(view.state), view.trackNumber, view.lastTrackNumber,
                  FormatClock(times.TrackPosition).c_str(), FormatClock(times.TrackLength).c_str(),
                  ProgressBar(times.TrackPosition, times.TrackLength, kBarWidth).c_str(),
                  FormatClock(view.playedFrames).c_str(), FormatClock(view.planFrames).c_str(),
                  VolumePercent(view.volume.LeftVolume), VolumePercent(view.volume.RightVolume));
    return line;
}

}  // namespace tunavox::tool
