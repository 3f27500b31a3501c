// What a disc says of its music: the album, its artist and each track's
// title and performer, taken from the disc's CD-Text, and where they came
// from. Texts are UTF-8 with every control character already replaced, so
// they can go to a terminal as they are.
#pragma once

#include "system/exec/Io.h"
#include "tools/tunavox/CdText.h"
#include "tools/tunavox/PlayPlan.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tunavox::tool {

struct TrackText {
    std::string title;
    std::string performer;
};

struct DiscText {
    std::string album;
    std::string artist;
    std::map<unsigned, TrackText> tracks;  // by the disc's own track number
    std::string source;                    // e.g. "CD-Text, English"; empty when the disc has no text
    std::vector<std::string> notes;        // what could not be read, for people

    bool Empty() const { return source.empty(); }
    // The track's text; empty texts when the disc gives none.
    TrackText Track(unsigned number) const;
};

// The text of one block of a decoded CD-Text: the block in `language` (an
// EBU code) when asked for and there, else the one the disc lists first.
DiscText DiscTextOf(const CdText& text, std::optional<std::uint8_t> language);

// Reads and decodes the disc's CD-Text through the drive request.
DiscText ReadDiscText(IOStdReq* request, std::optional<std::uint8_t> language);

// "Title (Performer)" of the disc's track `number`, the performer only
// where it is not the album's; empty when the disc gives neither.
std::string TrackTitle(const DiscText& text, unsigned number);

// "English", "German", … for the EBU language codes players show; the code
// in hex for any other.
std::string LanguageName(std::uint8_t code);

// Adds --language NAME|CODE: which CD-Text block to show, by the language's
// English name or its EBU code.
void AddTextLanguageOption(CLI::App& parser, std::optional<std::uint8_t>& language);

}  // namespace tunavox::tool
