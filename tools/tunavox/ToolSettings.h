// The tool's settings: a small file of `key = value` lines the person
// writes ($XDG_CONFIG_HOME/tunavox/settings, else ~/.config/tunavox/settings;
// the tool only reads it), the environment, and the command line, each
// over the one before. Lines starting with '#' are comments.
//
//   online = yes          look titles up in MusicBrainz (default: no)
//   prefer-online = yes   MusicBrainz's titles over the disc's CD-Text
//   musicbrainz = URL     the server (also TUNAVOX_MUSICBRAINZ)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tunavox::tool {

inline constexpr char kDefaultMusicBrainz[] = "https://musicbrainz.org/ws/2";

// What the command line said; unset where it said nothing.
struct OnlineOptions {
    bool online = false;
    bool preferOnline = false;
    std::string server;
};

// Adds --online, --prefer-online and --musicbrainz URL.
void AddOnlineOptions(CLI::App& parser, OnlineOptions& options);

struct OnlineSettings {
    bool online = false;
    bool preferOnline = false;
    std::string server = kDefaultMusicBrainz;
    std::vector<std::string> notes;  // lines of the settings file that were not understood
};

std::filesystem::path SettingsPath();

// The settings file, then TUNAVOX_MUSICBRAINZ, then the command line.
OnlineSettings ResolveOnlineSettings(const OnlineOptions& typed);

}  // namespace tunavox::tool
