/*
 * Merges the settings file, the environment and the parsed command line into one OnlineSettings,
 * and writes a drive's read offset back to the file. When reading, later sources overwrite earlier
 * ones, and a line that makes no sense becomes a note instead of stopping the tool. When saving,
 * the whole text is built in memory first and then replaces the file by a rename. Both directions
 * recognise offset lines through the same helpers, so a line that is saved is found again by the
 * next read and the next save.
 */
#include "tools/tunavox/ToolSettings.h"

#include <CLI/App.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tunavox::tool {
namespace {

// Carriage returns are trimmed too, so a file with CRLF line ends reads the same. An empty or
// blank text returns early because substr would throw on npos.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The comparison is case-sensitive: "Yes" gives no value, and its line ends up in the notes.
std::optional<bool> YesOrNo(const std::string& value) {
    if (value == "yes" || value == "true" || value == "on" || value == "1") return true;
    if (value == "no" || value == "false" || value == "off" || value == "0") return false;
    return std::nullopt;
}

// The trailing space is part of the prefix, so "offsets" or a bare "offset" does not match. sizeof
// also counts the terminating null, hence the - 1 where the prefix is cut off.
constexpr char kOffsetKey[] = "offset ";

// The drive model of an `offset VENDOR PRODUCT` key; empty for other keys.
std::string OffsetModel(const std::string& key) {
    if (!key.starts_with(kOffsetKey)) return {};
    return Trimmed(key.substr(sizeof kOffsetKey - 1));
}

// stoi stops at the first character it cannot use, so the count is checked: "+6" gives 6, while
// "6x" uses one character of two and is refused. Text that is no number, or one too large for int,
// throws and gives no value as well.
std::optional<int> Offset(const std::string& value) {
    std::size_t used = 0;
    try {
        const int offset = std::stoi(value, &used);
        if (used == value.size()) return offset;
    } catch (const std::exception&) {}
    return std::nullopt;
}

// One `key = value` line into the settings; false when it is not understood.
bool ApplyLine(const std::string& key, const std::string& value, OnlineSettings& settings) {
    if (key == "musicbrainz" || key == "accuraterip") {
        (key == "musicbrainz" ? settings.server : settings.accurateRipServer) = value;
        return !value.empty();
    }
    // Offset keys are handled before the flags, since a value such as 6 is neither yes nor no. A
    // later line for the same model wins.
    if (const std::string model = OffsetModel(key); !model.empty()) {
        const auto offset = Offset(value);
        if (offset) settings.driveOffsets[model] = *offset;
        return offset.has_value();
    }
    const auto flag = YesOrNo(value);
    if (!flag) return false;
    if (key == "online") settings.online = *flag;
    else if (key == "prefer-online") settings.preferOnline = *flag;
    else return false;
    return true;
}

// A file that is missing or cannot be opened yields no lines, so the settings stay as they were
// and no note is added.
void ReadSettingsFile(const std::filesystem::path& path, OnlineSettings& settings) {
    std::ifstream file(path);
    unsigned number = 0;
    for (std::string line; std::getline(file, line);) {
        // Counted before blank lines and comments are skipped, so that the number in a note is the
        // line's place in the file.
        ++number;
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // The first '=' divides the line, so a value may contain others, as a URL with a query
        // does.
        const auto equals = line.find('=');
        if (equals != std::string::npos &&
            ApplyLine(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), settings)) {
            continue;
        }
        settings.notes.push_back(path.string() + ", line " + std::to_string(number) +
                                 ": not understood (keys: online, prefer-online, musicbrainz, accuraterip, "
                                 "offset VENDOR PRODUCT)");
    }
}

}  // namespace

// The parser writes into options when it parses, so options must live until then. A server left
// empty counts as not typed in ResolveOnlineSettings.
void AddOnlineOptions(CLI::App& parser, OnlineOptions& options) {
    parser.add_flag("--online", options.online,
                    "look the disc up in MusicBrainz: titles where it has no CD-Text, and for render its date and IDs "
                    "(or 'online = yes' in " +
                        SettingsPath().string() + ")");
    parser.add_flag("--prefer-online", options.preferOnline,
                    "with --online: MusicBrainz's titles even when the disc has CD-Text");
    parser
        .add_option(
            "--musicbrainz", options.server,
            "the MusicBrainz server (default: " + std::string(kDefaultMusicBrainz) + ", or TUNAVOX_MUSICBRAINZ)")
        ->type_name("URL");
}

std::filesystem::path SettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks; otherwise the file
    // would depend on the working directory.
    if (config && *config == '/') return std::filesystem::path(config) / "tunavox" / "settings";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config" / "tunavox" / "settings";
}

OnlineSettings ResolveOnlineSettings(const OnlineOptions& typed) {
    OnlineSettings settings;
    ReadSettingsFile(SettingsPath(), settings);
    // A variable that is set but empty counts as unset and keeps the file's server.
    if (const char* server = std::getenv("TUNAVOX_MUSICBRAINZ"); server && *server) settings.server = server;
    if (!typed.server.empty()) settings.server = typed.server;
    if (const char* server = std::getenv("TUNAVOX_ACCURATERIP"); server && *server) settings.accurateRipServer = server;
    if (!typed.accurateRipServer.empty()) settings.accurateRipServer = typed.accurateRipServer;
    while (settings.accurateRipServer.ends_with('/')) settings.accurateRipServer.pop_back();
    // The typed flags can turn a setting on but not off: a false here may just mean that the flag
    // was not given.
    settings.online |= typed.online;
    settings.preferOnline |= typed.preferOnline;
    while (settings.server.ends_with('/')) settings.server.pop_back();
    return settings;
}

namespace {

// The file's lines with the model's offset in place of the line that held
// it before, or after the others when none did; none when the file is there
// but cannot be read, so that it is not replaced by one line.
std::optional<std::string> WithOffset(const std::filesystem::path& path, const std::string& model, int offset) {
    // to_string writes a minus but no plus, so the plus is added: 6 becomes "+6", which Offset
    // reads back as 6.
    const std::string kept = std::string(kOffsetKey) + model + " = " + (offset > 0 ? "+" : "") + std::to_string(offset);
    std::ifstream file(path);
    std::error_code error;
    if (!file && std::filesystem::exists(path, error)) return std::nullopt;
    std::ostringstream text;
    bool placed = false;
    for (std::string line; std::getline(file, line);) {
        const std::string trimmed = Trimmed(line);
        const auto equals = trimmed.find('=');
        // Commented-out offsets are not touched. model must be trimmed and not empty: OffsetModel
        // returns an empty string for other keys, which would then match too.
        const bool old = !trimmed.starts_with('#') && equals != std::string::npos &&
                         OffsetModel(Trimmed(trimmed.substr(0, equals))) == model;
        // The first matching line is replaced where it stands and further ones are dropped,
        // leaving one line for the model.
        if (!old) text << line << '\n';
        else if (!placed) text << kept << '\n';
        placed |= old;
    }
    if (!placed) text << kept << '\n';
    return text.str();
}

}  // namespace

// An empty result means success; otherwise it is the message to show.
std::string SaveDriveOffset(const std::string& model, int offset) {
    const std::filesystem::path path = SettingsPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return "cannot make " + path.parent_path().string() + ": " + error.message();
    const auto text = WithOffset(path, model, offset);
    if (!text) return "cannot read " + path.string();
    // The temporary file lies beside the real one because a rename cannot cross file systems; the
    // process ID keeps two running tools from writing the same one.
    const std::filesystem::path temporary = path.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << *text;
        // Flushing here brings out a write error, such as a full disk, while the old file is still
        // in place. The block then closes the stream before the rename.
        if (!stream.flush()) {
            std::filesystem::remove(temporary, error);
            return "cannot write " + temporary.string();
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (!error) return {};
    std::filesystem::remove(temporary, error);
    return "cannot replace " + path.string() + ": " + error.message();
}

}  // namespace tunavox::tool
