#include "tools/tunavox/ToolSettings.h"

#include <CLI/App.hpp>

#include <cstdlib>
#include <fstream>

namespace tunavox::tool {
namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<bool> YesOrNo(const std::string& value) {
    if (value == "yes" || value == "true" || value == "on" || value == "1") return true;
    if (value == "no" || value == "false" || value == "off" || value == "0") return false;
    return std::nullopt;
}

// One `key = value` line into the settings; false when it is not understood.
bool ApplyLine(const std::string& key, const std::string& value, OnlineSettings& settings) {
    if (key == "musicbrainz") {
        settings.server = value;
        return !value.empty();
    }
    const auto flag = YesOrNo(value);
    if (!flag) return false;
    if (key == "online") settings.online = *flag;
    else if (key == "prefer-online") settings.preferOnline = *flag;
    else return false;
    return true;
}

void ReadSettingsFile(const std::filesystem::path& path, OnlineSettings& settings) {
    std::ifstream file(path);
    unsigned number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals != std::string::npos &&
            ApplyLine(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), settings)) {
            continue;
        }
        settings.notes.push_back(path.string() + ", line " + std::to_string(number) +
                                 ": not understood (keys: online, prefer-online, musicbrainz)");
    }
}

}  // namespace

void AddOnlineOptions(CLI::App& parser, OnlineOptions& options) {
    parser.add_flag("--online", options.online,
                    "look the disc's titles up in MusicBrainz when it has no CD-Text (or 'online = yes' in " +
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
    if (config && *config == '/') return std::filesystem::path(config) / "tunavox" / "settings";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config" / "tunavox" / "settings";
}

OnlineSettings ResolveOnlineSettings(const OnlineOptions& typed) {
    OnlineSettings settings;
    ReadSettingsFile(SettingsPath(), settings);
    if (const char* server = std::getenv("TUNAVOX_MUSICBRAINZ"); server && *server) settings.server = server;
    if (!typed.server.empty()) settings.server = typed.server;
    settings.online |= typed.online;
    settings.preferOnline |= typed.preferOnline;
    while (settings.server.ends_with('/')) settings.server.pop_back();
    return settings;
}

}  // namespace tunavox::tool
