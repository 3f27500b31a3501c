// The tool's settings: a small file of `key = value` lines the person
// writes ($XDG_CONFIG_HOME/tunavox/settings, else ~/.config/tunavox/settings),
// the environment, and the command line, each over the one before. Lines
// starting with '#' are comments.
//
//   online = yes          look titles up in MusicBrainz and renders up in
//                         AccurateRip (default: no)
//   prefer-online = yes   MusicBrainz's titles over the disc's CD-Text
//   musicbrainz = URL     the server (also TUNAVOX_MUSICBRAINZ)
//   accuraterip = URL     AccurateRip's server (also TUNAVOX_ACCURATERIP)
//   offset VENDOR PRODUCT = N
//                         the read offset of drives of that model, as
//                         INQUIRY names them (render --save-offset writes it)
//
// The tool writes the file only to keep a drive's offset: the whole file
// again, its other lines as they were, through a temporary file renamed over
// it, so that a reader never sees half of it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tunavox::tool {

inline constexpr char kDefaultMusicBrainz[] = "https://musicbrainz.org/ws/2";
inline constexpr char kDefaultAccurateRip[] = "http://www.accuraterip.com/accuraterip";

// What the command line said; unset where it said nothing.
struct OnlineOptions {
    bool online = false;
    bool preferOnline = false;
    std::string server;
    std::string accurateRipServer;
};

// Adds --online, --prefer-online and --musicbrainz URL.
void AddOnlineOptions(CLI::App& parser, OnlineOptions& options);

struct OnlineSettings {
    bool online = false;
    bool preferOnline = false;
    std::string server = kDefaultMusicBrainz;
    std::string accurateRipServer = kDefaultAccurateRip;
    std::map<std::string, int> driveOffsets;  // by "VENDOR PRODUCT"
    std::vector<std::string> notes;           // lines of the settings file that were not understood
};

std::filesystem::path SettingsPath();

// The settings file, then TUNAVOX_MUSICBRAINZ and TUNAVOX_ACCURATERIP, then
// the command line.
OnlineSettings ResolveOnlineSettings(const OnlineOptions& typed);

// Keeps `offset` as the read offset of drives of `model` ("VENDOR PRODUCT")
// in the settings file, in place of the one kept before; why not, when the
// file could not be written.
std::string SaveDriveOffset(const std::string& model, int offset);

}  // namespace tunavox::tool
