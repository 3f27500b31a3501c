/*
 * Turns a disc's CD-Text into album, artist and track texts, and formats or parses the names that
 * go with them. ReadDiscText fetches the reply, splits it into packs, decodes them and passes the
 * result to DiscTextOf, which copies the texts of a single language block. A disc without usable
 * packs gives an empty DiscText with no notes. The source is set only when some text was found,
 * and Empty() relies on that.
 */
#include "tools/tunavox/DiscText.h"

#include "tools/tunavox/CdTextPacks.h"
#include "tools/tunavox/DiscQueries.h"

#include <CLI/App.hpp>

#include <cctype>
#include <cstdio>

namespace tunavox::tool {

TrackText DiscText::Track(unsigned number) const {
    const auto found = tracks.find(number);
    return found == tracks.end() ? TrackText{} : found->second;
}

std::string TrackTitle(const DiscText& text, unsigned number) {
    const TrackText track = text.Track(number);
    std::string title = track.title;
    // With album artist "A", a track "Song" by "B" becomes "Song (B)", and "(B)" alone when it has
    // no title. The comparison is exact, so a difference in case also shows the performer.
    if (!track.performer.empty() && track.performer != text.artist) {
        title += (title.empty() ? "(" : " (") + track.performer + ")";
    }
    return title;
}

std::string LanguageName(std::uint8_t code) {
    switch (code) {
    case 0x08: return "German";
    case 0x09: return "English";
    case 0x0A: return "Spanish";
    case 0x0F: return "French";
    case 0x15: return "Italian";
    case 0x1D: return "Dutch";
    case 0x56: return "Russian";
    case 0x65: return "Korean";
    case 0x69: return "Japanese";
    case 0x75: return "Chinese";
    default: {
        char name[24];
        std::snprintf(name, sizeof name, "language 0x%02X", code);
        return name;
    }
    }
}

// The callback keeps a reference to `language`, which must therefore outlive the parsing. Without
// the option it is left untouched.
void AddTextLanguageOption(CLI::App& parser, std::optional<std::uint8_t>& language) {
    parser
        .add_option_function<std::string>(
            "--language",
            [&language](const std::string& value) {
                std::string lower;
                for (char c : value) lower += char(std::tolower(static_cast<unsigned char>(c)));
                // Trying every code through LanguageName keeps the accepted names equal to the
                // displayed ones. Codes match as plain decimal text: "9" selects English, while
                // "09" and "0x09" match nothing and end in the error below.
                for (unsigned code = 0; code < 256; ++code) {
                    std::string name = LanguageName(std::uint8_t(code));
                    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                    if (name == lower || std::to_string(code) == value) {
                        language = std::uint8_t(code);
                        return;
                    }
                }
                throw CLI::ValidationError("--language", "'" + value +
                                                             "' is neither a language's name (english, "
                                                             "german, french, …) nor a code from 0 to 255");
            },
            "the CD-Text language to show (default: the one the disc lists first)")
        ->type_name("NAME|CODE");
}

DiscText DiscTextOf(const CdText& text, std::optional<std::uint8_t> language) {
    DiscText result;
    if (text.badPacks != 0)
        result.notes.push_back(std::to_string(text.badPacks) + " CD-Text packs were damaged and left out");
    result.notes.insert(result.notes.end(), text.notes.begin(), text.notes.end());
    const CdTextBlock* block = language ? CdTextBlockInLanguage(text, *language) : nullptr;
    // A missing language is noted but is no failure: the default block is used instead, and the
    // source names the language really shown.
    if (language && !block) result.notes.push_back("the CD-Text has no block in " + LanguageName(*language));
    if (!block) block = DefaultCdTextBlock(text);
    if (!block) return result;
    result.notes.insert(result.notes.end(), block->notes.begin(), block->notes.end());
    result.album = block->disc.title;
    result.artist = block->disc.performer;
    for (const CdTextEntry& track : block->tracks) {
        // Tracks with neither text are not stored, so an empty map below means that no track has
        // any.
        if (!track.title.empty() || !track.performer.empty())
            result.tracks[track.number] = {track.title, track.performer};
    }
    if (!result.album.empty() || !result.artist.empty() || !result.tracks.empty()) {
        result.source = "CD-Text, " + LanguageName(block->language);
    }
    return result;
}

DiscText ReadDiscText(IOStdReq* request, std::optional<std::uint8_t> language) {
    const std::vector<std::uint8_t> reply = ReadCdTextReply(request);
    if (reply.empty()) return {};
    const CdTextPacks packs = PacksOfReadTocReply(reply);
    if (packs.Refused() || packs.packs.empty()) return {};
    DiscText text = DiscTextOf(DecodeCdText(packs.packs), language);
    // Put in front because it concerns the reply as a whole, ahead of the notes on its packs and
    // blocks.
    if (!packs.note.empty()) text.notes.insert(text.notes.begin(), packs.note);
    return text;
}

}  // namespace tunavox::tool
