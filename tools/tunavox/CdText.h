// A disc's CD-Text, decoded from its 18-byte packs whatever brought them (a
// drive's READ TOC format 5 reply or a .cdt file; see CdTextPacks.h). The
// decoder is pure and total: any bytes give a result, which holds what could
// be read and, in notes, what could not and why.
//
// Debian's libcdio has a decoder (cdtext_data_init), and it is not used:
// it checks no CRC (a flipped bit comes out as a wrong letter, uncounted),
// stops at a TAB it finds out of place and loses the types after it, reads
// a double-byte block as ISO-8859-1 with single NUL terminators (garbage,
// and texts given to the wrong tracks), is under the GPL (version 3 or
// later), which would bind the tool, and is not there for the cross builds.
// Its TAB repeat and its choice of block by language do work.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunavox::tool {

inline constexpr std::size_t kCdTextPackSize = 18;
inline constexpr std::size_t kCdTextMaxPacks = 2048;  // 8 blocks of 256
inline constexpr unsigned kCdTextBlocks = 8;

// The texts of the disc (number 0) or of one track, in UTF-8. A text the
// disc does not give is empty.
struct CdTextEntry {
    unsigned number = 0;
    std::string title;
    std::string performer;
    std::string songwriter;
    std::string composer;
    std::string arranger;
    std::string message;
    std::string code;  // the disc's UPC/EAN, a track's ISRC
};

// The size information of a block (three packs of type 0x8F): its first
// and last track, and what every block of the disc holds.
struct CdTextSizeInfo {
    std::uint8_t characterCode = 0;  // 0x00 ISO-8859-1, 0x01 ASCII, 0x80 MS-JIS
    std::uint8_t firstTrack = 0;
    std::uint8_t lastTrack = 0;
    std::uint8_t copyright = 0;
    std::array<std::uint8_t, 16> packCounts{};  // packs of types 0x80 to 0x8F in this block
    std::array<std::uint8_t, kCdTextBlocks> lastSequence{};
    std::array<std::uint8_t, kCdTextBlocks> languages{};  // EBU codes: 0x09 English, 0x08 German, …

    // Whether the record says block `block` is on the disc.
    bool Lists(unsigned block) const { return lastSequence[block] != 0 || languages[block] != 0; }
};

// One block: the texts in one language.
struct CdTextBlock {
    unsigned number = 0;        // 0 to 7
    std::uint8_t language = 0;  // from the size information; 0 when unknown
    std::optional<CdTextSizeInfo> sizeInfo;
    CdTextEntry disc;
    std::vector<CdTextEntry> tracks;  // in track order, numbers as on the disc
    std::string discId;               // catalogue number (0x86)
    std::optional<std::uint16_t> genreCode;
    std::string genre;  // the genre's own text
    // What this block could not show and why, e.g. a double-byte block's
    // texts, an unterminated text, counts the size information got wrong.
    std::vector<std::string> notes;

    // The track's entry; none when the block has no texts for it.
    const CdTextEntry* Track(unsigned track) const;
};

struct CdText {
    std::vector<CdTextBlock> blocks;  // by block number, only blocks that have packs
    unsigned badPacks = 0;            // packs dropped for a wrong CRC
    std::vector<std::string> notes;   // about the packs as a whole: cut short, out of order, …
};

// Decodes packs of 18 bytes (at most kCdTextMaxPacks); a last partial pack
// is noted and left out.
CdText DecodeCdText(std::span<const std::uint8_t> packs);

// The block a player shows unless asked otherwise: the first that the size
// information lists, or the lowest-numbered block when none lists one. None
// when there is no block.
const CdTextBlock* DefaultCdTextBlock(const CdText& text);

// The first block in `language` (an EBU code); none when no block has it.
const CdTextBlock* CdTextBlockInLanguage(const CdText& text, std::uint8_t language);

// Text in UTF-8 from elsewhere (an online database), shown as the disc's
// own text is: controls and malformed bytes become U+FFFD, and `replaced`
// is set when one did. It is cut, at a character's end, to `maxBytes`.
std::string ShownUtf8Text(std::string_view text, std::size_t maxBytes, bool& replaced);

}  // namespace tunavox::tool
