#include "tools/tunavox/StatusLine.h"

#include "tools/tunavox/DisplayWidth.h"

#include <algorithm>
#include <vector>

namespace tunavox::tool {
namespace {

constexpr unsigned kBarWidth = 20;
constexpr std::size_t kStateWidth = 8;
constexpr std::string_view kGap = "  ";

enum class Part { State, Track, TrackTime, Bar, TotalTime, Volume, Note };

// The parts a narrow terminal goes without, the least needed first.
constexpr Part kDropOrder[] = {Part::Bar, Part::TotalTime, Part::Volume};

struct Shown {
    Part part;
    std::string text;
};

// The state in a column of its own width, so the rest of the line stays put.
std::string StateColumn(PlayState state) {
    std::string name = StateName(state);
    name.resize(std::max<std::size_t>(name.size(), kStateWidth), ' ');
    return name;
}

std::string Percent(UBYTE volume) { return std::to_string(VolumePercent(volume)) + "%"; }

std::vector<Shown> Parts(const PlayerView& view, std::string_view note) {
    const TitleTimeRecord& times = view.times;
    std::vector<Shown> parts{
        {Part::State, StateColumn(view.state)},
        {Part::Track, "track " + std::to_string(view.trackNumber) + "/" + std::to_string(view.lastTrackNumber)},
        {Part::TrackTime, FormatClock(times.TrackPosition) + " / " + FormatClock(times.TrackLength)},
        {Part::Bar, "[" + ProgressBar(times.TrackPosition, times.TrackLength, kBarWidth) + "]"},
        {Part::TotalTime, "total " + FormatClock(view.playedFrames) + " / " + FormatClock(view.planFrames)},
        {Part::Volume, "vol L " + Percent(view.volume.LeftVolume) + " R " + Percent(view.volume.RightVolume)},
    };
    if (!note.empty()) parts.push_back({Part::Note, "(" + std::string(note) + ")"});
    return parts;
}

std::string Joined(const std::vector<Shown>& parts) {
    std::string line;
    for (const Shown& shown : parts) line.append(line.empty() ? "" : kGap).append(shown.text);
    return line;
}

// The line cut at the width, less a word the cut would split (a time cut
// short would read as another time) and a separator left dangling. A line
// without a space before the cut keeps what fits.
std::string CutAtWidth(const std::string& line, std::size_t columns) {
    std::string cut = CutToWidth(line, columns);
    if (cut.size() == line.size()) return cut;
    const bool splitsWord = line[cut.size()] != ' ';
    if (const std::size_t space = cut.rfind(' '); splitsWord && space != std::string::npos) cut.erase(space);
    cut.erase(cut.find_last_not_of(" /") + 1);
    return cut;
}

}  // namespace

std::string ProgressBar(std::uint64_t done, std::uint64_t total, unsigned width) {
    const unsigned filled = total == 0 ? 0 : unsigned(std::min<std::uint64_t>(done, total) * width / total);
    return std::string(filled, '#') + std::string(width - filled, '-');
}

unsigned VolumePercent(UBYTE volume) { return (unsigned(volume) * 100 + 127) / 255; }

std::string FormatStatusLine(const PlayerView& view, std::string_view note) { return Joined(Parts(view, note)); }

std::string FitStatusLine(const PlayerView& view, std::size_t columns, std::string_view note, std::string_view title) {
    // A title keeps at least this many columns, taken from the parts that
    // are left out first; the rest of the width it gets when there is room.
    constexpr std::size_t kShortestTitle = 20;
    const std::size_t titleColumns = title.empty() ? 0 : kGap.size() + std::min(DisplayWidth(title), kShortestTitle);
    std::vector<Shown> parts = Parts(view, note);
    for (const Part dropped : kDropOrder) {
        if (DisplayWidth(Joined(parts)) + titleColumns <= columns) break;
        std::erase_if(parts, [dropped](const Shown& shown) { return shown.part == dropped; });
    }
    std::string line = CutAtWidth(Joined(parts), columns);
    const std::size_t left = columns - std::min(columns, DisplayWidth(line));
    if (!title.empty() && left > kGap.size() + 1) {
        const std::size_t room = left - kGap.size();
        line.append(kGap).append(DisplayWidth(title) <= room ? std::string(title) : CutToWidth(title, room - 1) + "…");
    }
    return line;
}

}  // namespace tunavox::tool
