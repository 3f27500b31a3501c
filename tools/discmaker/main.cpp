// tunavox-mkdisc: writes a CUE sheet and its BIN or WAVE files from WAV
// files or generated signals.
#include "tools/discmaker/DemoMusic.h"
#include "tools/discmaker/DiscMaker.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed to stdout for --help, and to stderr with exit status 2 for an unknown option or a
// missing cue sheet or track. The tune range is spelled out here while ApplySetting checks
// kDemoTunes, so the two must change together.
constexpr const char* kUsage =
    "usage: tunavox-mkdisc [OPTIONS] OUT.cue TRACK...\n"
    "\n"
    "Writes OUT.cue and its data files beside it.\n"
    "\n"
    "options:\n"
    "  --split            one data file per track (OUT-01.bin ...)\n"
    "  --wave             audio tracks as WAVE files (implies --split)\n"
    "  --first-track N    number of the first track (default 1)\n"
    "  --catalog DIGITS   13-digit catalog number\n"
    "  --title TEXT       the album's title (CD-Text)\n"
    "  --performer TEXT   the album's performer (CD-Text)\n"
    "  --cdt              the CD-Text also in OUT.cdt, named by the sheet's CDTEXTFILE\n"
    "  --demo             the demo disc: four short tunes, then a data track (no TRACK)\n"
    "\n"
    "TRACK is a comma-separated list of settings, e.g. 'tagged,10s,pregap=2s':\n"
    "  audio | mode1 | mode2      track type (default audio; data tracks are raw sectors)\n"
    "  tagged | silence | sine[=HZ] | wav=FILE   signal of an audio track (default tagged)\n"
    "  tune=N                     demo tune N (1 to 4), as long as the tune unless a TIME follows\n"
    "  TIME | length=TIME         length from INDEX 01 on (default 1s; wav: the file's length)\n"
    "  index0=TIME                data before INDEX 01 in the track's file\n"
    "  pregap=TIME | postgap=TIME silence the reader adds (PREGAP, POSTGAP)\n"
    "  dcp | pre                  copy permitted, pre-emphasis flags\n"
    "  title=TEXT | performer=TEXT   the track's CD-Text (no comma in TEXT)\n"
    "  isrc=CODE                  the track's ISRC (12 letters and digits)\n"
    "TIME is frames (150f), seconds (2s) or mm:ss:ff.\n"
    "\n"
    "The tagged signal encodes every sample's own disc position (see FrameTag.h).\n";

// Returns a length in frames, 75 to the second: "150f", "2s" and "00:02:00" all give 150. Text
// that the number conversions refuse ends as nullopt, not as an exception, because ApplySetting
// also tries this on words that may be no time at all.
std::optional<std::uint32_t> ParseTime(std::string_view text) {
    try {
        if (text.ends_with('f')) return std::uint32_t(std::stoul(std::string(text.substr(0, text.size() - 1))));
        if (text.ends_with('s')) {
            // Fractions of a second are allowed and go to the nearest frame: 1.5 s is 112.5 frames
            // and becomes 113.
            return std::uint32_t(std::stod(std::string(text.substr(0, text.size() - 1))) * 75 + 0.5);
        }
        const std::size_t first = text.find(':');
        // Without a first colon, first + 1 wraps round to 0. The search then starts at the
        // beginning and finds nothing either, so the test below catches both cases.
        const std::size_t second = text.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
        const auto minutes = std::stoul(std::string(text.substr(0, first)));
        const auto seconds = std::stoul(std::string(text.substr(first + 1, second - first - 1)));
        const auto frames = std::stoul(std::string(text.substr(second + 1)));
        // Seconds and frames must stay within their fields, so one minute is 01:00:00 and not
        // 00:60:00. Minutes have no such limit here.
        if (seconds >= 60 || frames >= 75) return std::nullopt;
        return std::uint32_t((minutes * 60 + seconds) * 75 + frames);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The setting is passed in for the error text alone.
double RequireNumber(std::string_view text, std::string_view setting) {
    try {
        std::size_t used = 0;
        const double value = std::stod(std::string(text), &used);
        // The whole text must be used up: "440Hz" converts to 440 but stops after three
        // characters, so it is refused. This case and a failed conversion both fall through to the
        // one throw below.
        if (used == text.size()) return value;
    } catch (const std::exception&) {}
    throw discmaker::DiscMakerError("'" + std::string(text) + "' in " + std::string(setting) + " is not a number");
}

std::uint32_t RequireTime(std::string_view text, std::string_view setting) {
    const auto frames = ParseTime(text);
    if (!frames) {
        throw discmaker::DiscMakerError("'" + std::string(text) + "' in " + std::string(setting) +
                                        " is not a time: use 150f, 2s or 00:02:00");
    }
    return *frames;
}

// Applies one piece of a track's description to the recipe. Pieces are applied in the order given,
// so a later one overrides an earlier one that sets the same field. A bare time such as "10s" is
// tried after the named keys; what fits nothing is an error.
void ApplySetting(discmaker::TrackRecipe& track, std::string_view setting) {
    using discmaker::SignalKind;
    const std::size_t equals = setting.find('=');
    const std::string_view key = setting.substr(0, equals);
    // The test for npos is needed: npos + 1 is 0, so a setting without "=" would otherwise get its
    // whole text as its value.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : setting.substr(equals + 1);
    if (key == "audio") track.type = discmaker::TrackType::Audio;
    else if (key == "mode1") track.type = discmaker::TrackType::Mode1;
    else if (key == "mode2") track.type = discmaker::TrackType::Mode2;
    else if (key == "tagged") track.signal.kind = SignalKind::FrameTagged;
    else if (key == "silence") track.signal.kind = SignalKind::Silence;
    else if (key == "sine") {
        track.signal.kind = SignalKind::Sine;
        // A plain "sine" leaves the frequency that the recipe already holds.
        if (!value.empty()) track.signal.frequency = RequireNumber(value, setting);
    } else if (key == "tune") {
        const double tune = RequireNumber(value, setting);
        // The number arrives as a double, so fractions must be turned away too: 2.5 differs from
        // int(2.5), which is 2.
        if (tune < 1 || tune > discmaker::kDemoTunes || tune != int(tune)) {
            throw discmaker::DiscMakerError("tune=N takes a tune from 1 to " + std::to_string(discmaker::kDemoTunes));
        }
        track.signal.kind = SignalKind::DemoTune;
        track.signal.tune = unsigned(tune);
        // This overwrites a length set earlier: "tune=2,30s" lasts 30 seconds, while "30s,tune=2"
        // lasts as long as the tune.
        track.frames = discmaker::DemoTuneFrames(track.signal.tune);
    } else if (key == "wav") {
        track.signal.kind = SignalKind::WavFile;
        track.signal.wavFile = std::string(value);
    } else if (key == "length") track.frames = RequireTime(value, setting);
    else if (key == "index0") track.index0Frames = RequireTime(value, setting);
    else if (key == "pregap") track.pregapFrames = RequireTime(value, setting);
    else if (key == "postgap") track.postgapFrames = RequireTime(value, setting);
    else if (key == "dcp") track.copyPermitted = true;
    else if (key == "pre") track.preEmphasis = true;
    else if (key == "title") track.title = std::string(value);
    else if (key == "performer") track.performer = std::string(value);
    else if (key == "isrc") track.isrc = std::string(value);
    else if (equals == std::string_view::npos && ParseTime(key)) track.frames = *ParseTime(key);
    else throw discmaker::DiscMakerError("unknown track setting '" + std::string(setting) + "'");
}

// Starts from a default recipe and applies the pieces from left to right: "tagged,10s" sets the
// signal, then 750 frames. A trailing comma is harmless because the loop ends on empty text, but
// an empty piece between two commas reaches ApplySetting and is refused as unknown.
discmaker::TrackRecipe ParseTrack(std::string_view text) {
    discmaker::TrackRecipe track;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        ApplySetting(track, text.substr(0, comma));
        // After the last piece the text must become empty here. npos + 1 would be 0 and give the
        // same text back, and the loop would not end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return track;
}

}  // namespace

// Reads all the arguments before making anything, so a bad track description stops the run before
// MakeDisc is called. Exit status is 0 for success or help, 2 for wrong usage and 1 for an error
// thrown while parsing or making the disc.
int main(int argc, char** argv) {
    discmaker::DiscRecipe recipe;
    std::optional<std::string> cueSheet;
    bool demo = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view argument = argv[i];
            // An option that needs a value matches its branch only if another argument follows. As
            // the last argument, "--title" falls through to the unknown option message.
            const bool hasValue = i + 1 < argc;
            if (argument == "--help" || argument == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (argument == "--split") {
                recipe.layout = discmaker::FileLayout::FilePerTrack;
            } else if (argument == "--wave") {
                recipe.layout = discmaker::FileLayout::FilePerTrack;
                recipe.audioFiles = discmaker::AudioFileType::Wave;
            } else if (argument == "--first-track" && hasValue) {
                const double number = RequireNumber(argv[++i], "--first-track");
                // Checked while still a double, since the cast to uint8_t below could not hold a
                // number such as 300.
                if (number < 1 || number > 99 || number != int(number)) {
                    throw discmaker::DiscMakerError("--first-track takes a track number from 1 to 99");
                }
                recipe.firstTrackNumber = std::uint8_t(number);
            } else if (argument == "--demo") {
                demo = true;
            } else if (argument == "--catalog" && hasValue) {
                recipe.catalog = argv[++i];
            } else if (argument == "--title" && hasValue) {
                recipe.title = argv[++i];
            } else if (argument == "--performer" && hasValue) {
                recipe.performer = argv[++i];
            } else if (argument == "--cdt") {
                recipe.cdTextFile = true;
            } else if (argument.starts_with("--")) {
                std::fprintf(stderr, "tunavox-mkdisc: unknown option %s\n\n%s", argv[i], kUsage);
                return 2;
            } else if (!cueSheet) {
                // The first argument that is not an option names the cue sheet, and later ones are
                // tracks. Options may stand between them.
                cueSheet = argument;
            } else {
                recipe.tracks.push_back(ParseTrack(argument));
            }
        }
        if (demo && cueSheet && recipe.tracks.empty()) {
            // The demo recipe replaces the whole recipe, so the --cdt choice is saved first and
            // put back afterwards.
            const bool cdTextFile = recipe.cdTextFile;
            recipe = discmaker::DemoDiscRecipe();
            recipe.cdTextFile = cdTextFile;
        }
        // Comes after the demo step, which fills in the tracks that would otherwise be missing
        // here.
        if (!cueSheet || recipe.tracks.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const discmaker::MadeDisc disc = discmaker::MakeDisc(recipe, *cueSheet);
        for (const auto& track : disc.tracks) {
            // The casts to unsigned match the %u conversions, because printf cannot check or
            // convert its arguments.
            std::printf("track %2u  start %6u  end %6u%s\n", unsigned(track.number), unsigned(track.start),
                        unsigned(track.end), track.data ? "  data" : "");
        }
        std::printf("lead-out  %6u\n", unsigned(disc.leadOut));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tunavox-mkdisc: %s\n", error.what());
        return 1;
    }
}
