/*
 * Turns a name pattern and each track's texts into output paths, touching the disk only to ask
 * whether a path exists. PlanTrackFileNames calls TrackFileName for each track, which has Expand
 * fill in the fields and then walks the result part by part. SafeFileName runs twice on the way:
 * on each text field, so that its '/' cannot make a folder, and on each path part that is kept.
 * The first refusal ends the plan and comes back as a message.
 */
#include "tools/tunavox/TrackFileNames.h"

#include <cctype>
#include <cstdio>
#include <set>

namespace tunavox::tool {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The first `bytes` bytes of the text, less a character cut in two.
std::string_view CutOnCharacter(std::string_view text, std::size_t bytes) {
    // text[bytes] is the first byte left out; while it continues a character, the cut moves back
    // towards that character's lead byte. For "aé" (3 bytes) cut at 2, byte 2 is a continuation
    // byte, byte 1 is not, and "a" remains.
    if (text.size() <= bytes) return text;
    while (bytes > 0 && IsContinuationByte(text[bytes])) --bytes;
    return text.substr(0, bytes);
}

std::string Field(const std::string& name, const std::string& format, const TrackNameFields& fields, bool& known) {
    known = true;
    if (name == "number") {
        // "{number:02}": at least that many digits, zeros in front.
        const int width = format.empty() ? 0 : std::atoi(format.c_str());
        char digits[16];
        // Width 2 turns 5 into "05" and leaves 123 whole; width 0 pads nothing.
        std::snprintf(digits, sizeof digits, "%0*u", width, fields.number);
        return digits;
    }
    // Only number takes a format, so {title:10} is refused: the text is still returned, but Expand
    // drops it when known is false.
    if (!format.empty()) known = false;
    if (name == "title") return fields.title;
    if (name == "artist") return fields.artist;
    if (name == "album") return fields.album;
    known = false;
    return {};
}

// The pattern with its fields filled in (the fields' texts have no '/'),
// or why it cannot be.
struct Expansion {
    std::string name;
    std::string refusal;
};

Expansion Expand(const std::string& pattern, const TrackNameFields& fields) {
    std::string name;
    for (std::size_t at = 0; at < pattern.size();) {
        if (pattern[at] != '{') {
            name += pattern[at++];
            continue;
        }
        const std::size_t close = pattern.find('}', at);
        if (close == std::string::npos) return {{}, "a '{' in the name pattern has no '}'"};
        const std::string field = pattern.substr(at + 1, close - at - 1);
        const std::size_t colon = field.find(':');
        bool known = false;
        const std::string value =
            Field(field.substr(0, colon), colon == std::string::npos ? "" : field.substr(colon + 1), fields, known);
        if (!known) {
            return {{},
                    "the name pattern has {" + field +
                        "}; it knows {number} (or {number:02} for two digits), {title}, {artist} and {album}"};
        }
        // A text field loses its '/' here, before TrackFileName splits the name into folders:
        // title "A/B" stays one part, "A-B". The digits of number need no such care.
        name += field.starts_with("number") ? value : SafeFileName(value);
        at = close + 1;
    }
    return {name, {}};
}

}  // namespace

std::string SafeFileName(std::string_view text) {
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/') name += '-';
        else if (byte < 0x20 || byte == 0x7f) name += ' ';
        else name += c;
    }
    const std::size_t start = name.find_first_not_of(". ");
    name.erase(0, start == std::string::npos ? name.size() : start);
    if (name.size() > kLongestFileName) {
        const std::size_t dot = name.rfind('.');
        // An ending of at most 8 bytes, dot included, counts as the extension. A 300-byte name in
        // ".flac" keeps its first 250 bytes, fewer if a character straddles the cut, and gets the
        // 5 back.
        const std::string extension = dot != std::string::npos && name.size() - dot <= 8 ? name.substr(dot) : "";
        name = std::string(CutOnCharacter(name, kLongestFileName - extension.size())) + extension;
    }
    return name.empty() ? "_" : name;
}

bool IsNamePattern(const std::string& output) { return output.find('{') != std::string::npos; }

std::variant<std::filesystem::path, std::string> TrackFileName(const std::string& pattern,
                                                               const TrackNameFields& fields) {
    const Expansion expanded = Expand(pattern, fields);
    if (!expanded.refusal.empty()) return expanded.refusal;
    const std::string& name = expanded.name;
    if (!name.empty() && name.front() == '/') return "the name pattern \"" + pattern + "\" names a path from the root";
    // The pattern's own '/' make folders inside the chosen one; none may
    // climb out of it.
    std::filesystem::path path;
    for (const auto& part : std::filesystem::path(name)) {
        const std::string text = part.string();
        // Tested on the raw part, since SafeFileName would turn ".." into "_" and hide it.
        if (text == "..") return "the name pattern \"" + pattern + "\" leads out of the folder (\"..\")";
        if (text.empty() || text == ".") continue;
        // Fields were limited one by one, but with the pattern's own text they can add up to more
        // than 255 bytes, so the joined part is limited again.
        path /= SafeFileName(text);
    }
    if (path.empty()) return "the name pattern \"" + pattern + "\" gives an empty name";
    return path;
}

std::variant<std::vector<std::filesystem::path>, std::string> PlanTrackFileNames(
    const std::filesystem::path& folder, const std::string& pattern, const std::vector<TrackNameFields>& tracks,
    ExistingFiles existing) {
    std::string lower = pattern;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.ends_with(".flac") && !lower.ends_with(".wav")) {
        return "the name pattern \"" + pattern + "\" ends in neither .flac nor .wav";
    }
    std::vector<std::filesystem::path> paths;
    // Paths planned so far in this call; exists() cannot show a clash between them, as planning
    // creates no files. Two tracks titled "Intro" clash under "{title}.flac".
    std::set<std::filesystem::path> taken;
    for (const TrackNameFields& track : tracks) {
        auto name = TrackFileName(pattern, track);
        if (name.index() == 1) return std::get<1>(name);
        const std::filesystem::path path = folder / std::get<0>(name);
        if (!taken.insert(path).second) {
            return "the name pattern \"" + pattern + "\" gives two tracks the name " + path.string() +
                   "; put {number} in it";
        }
        if (existing == ExistingFiles::Refuse && std::filesystem::exists(path)) {
            return path.string() + " is there already; give --overwrite to replace it";
        }
        paths.push_back(path);
    }
    return paths;
}

}  // namespace tunavox::tool
