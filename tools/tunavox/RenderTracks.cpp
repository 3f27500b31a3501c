/*
 * Cuts the plan's runs at track boundaries into one RenderTrack a piece, keeping the plan's order.
 * The render indexes are filled in last, because the number of pieces is known only then.
 */
#include "tools/tunavox/RenderTracks.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

// Tracks count from 1 here, the TOC's arrays from 0. With track 1 data and tracks 2 and 3 audio, a
// `last` of 3 gives 2.
unsigned AudioTracksThrough(const DiscLayout& disc, unsigned last) {
    unsigned count = 0;
    for (unsigned track = 1; track <= last; ++track) count += disc.toc.DataTrack[track - 1] ? 0 : 1;
    return count;
}

}  // namespace

std::vector<RenderTrack> RenderTracksOf(const DiscLayout& disc, const PlayPlan& plan) {
    std::vector<RenderTrack> tracks;
    const unsigned audioCount = AudioTracksThrough(disc, disc.toc.TrackCount);
    for (const PlayRun& run : plan.runs) {
        for (unsigned track = run.firstTrack; track <= run.lastTrack; ++track) {
            const std::uint32_t trackStart = disc.toc.StartLBA[track - 1];
            const std::uint32_t trackEnd = TrackEnd(disc, track);
            // Ends are exclusive: a run 1000-5000 over a track 4000-9000 gives start 4000 and 1000
            // frames. An empty overlap is skipped below, which also keeps the unsigned subtraction
            // from wrapping.
            const std::uint32_t start = std::max(trackStart, run.start);
            const std::uint32_t end = std::min(trackEnd, run.end);
            if (end <= start) continue;
            tracks.push_back({.number = disc.Number(track),
                              .start = start,
                              .frames = end - start,
                              .audioIndex = AudioTracksThrough(disc, track),
                              .audioCount = audioCount,
                              .whole = start == trackStart && end == trackEnd});
        }
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        tracks[i].renderIndex = unsigned(i + 1);
        tracks[i].renderCount = unsigned(tracks.size());
    }
    return tracks;
}

}  // namespace tunavox::tool
