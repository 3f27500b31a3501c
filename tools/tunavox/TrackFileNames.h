// The names of a render's track files: a pattern such as
// "{number:02} {title}.flac" filled in for each track, inside the folder
// the person chose. Texts from the disc become safe names: no '/', no
// control characters, no leading '.', at most 255 bytes cut where a UTF-8
// character begins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunavox::tool {

inline constexpr std::size_t kLongestFileName = 255;  // bytes, as Linux file systems allow
inline constexpr const char* kDefaultTrackPattern = "{number:02} {title}.flac";

// A text as one file name: '/' becomes '-', control characters spaces,
// leading dots and spaces go, and a name too long is cut on a character
// boundary, keeping its extension. "_" for a text that leaves nothing.
std::string SafeFileName(std::string_view text);

// What the pattern's fields stand for in one track's name.
struct TrackNameFields {
    unsigned number = 0;
    std::string title;   // "Track 05" when the disc gives none
    std::string artist;  // the track's, else the album's
    std::string album;
};

// The pattern filled in, as a path relative to the folder; the message for
// a field the pattern cannot have, or a name that leaves the folder.
std::variant<std::filesystem::path, std::string> TrackFileName(const std::string& pattern,
                                                               const TrackNameFields& fields);

// Whether --output names a pattern rather than a file.
bool IsNamePattern(const std::string& output);

// The paths of the tracks' files in the folder, or why they cannot be
// written: a pattern that names neither FLAC nor WAV files, a name that
// leaves the folder, two tracks of one name, or a file
// that is there already when it may not be overwritten.
enum class ExistingFiles { Refuse, Overwrite };
std::variant<std::vector<std::filesystem::path>, std::string> PlanTrackFileNames(
    const std::filesystem::path& folder, const std::string& pattern, const std::vector<TrackNameFields>& tracks,
    ExistingFiles existing);

}  // namespace tunavox::tool
