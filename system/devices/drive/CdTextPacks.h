// CD-Text as a disc carries it in its lead-in and a drive returns it for
// READ TOC format 5: 18-byte packs, each with its type, the track its first
// character belongs to, a sequence number, the block (language) and a CRC.
// The texts of one type follow each other, NUL-terminated, across packs;
// every block ends with three size-information packs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drive {

inline constexpr std::size_t kCdTextPackBytes = 18;
inline constexpr std::size_t kCdTextPayloadBytes = 12;
inline constexpr std::size_t kCdTextMaxBlocks = 8;
inline constexpr std::size_t kCdTextMaxPacksPerBlock = 256;

// Pack types.
inline constexpr std::uint8_t kCdTextTitle = 0x80;
inline constexpr std::uint8_t kCdTextPerformer = 0x81;
inline constexpr std::uint8_t kCdTextSongwriter = 0x82;
inline constexpr std::uint8_t kCdTextComposer = 0x83;
inline constexpr std::uint8_t kCdTextArranger = 0x84;
inline constexpr std::uint8_t kCdTextMessage = 0x85;
inline constexpr std::uint8_t kCdTextDiscId = 0x86;
inline constexpr std::uint8_t kCdTextGenre = 0x87;
inline constexpr std::uint8_t kCdTextClosed = 0x8D;
inline constexpr std::uint8_t kCdTextUpcIsrc = 0x8E;
inline constexpr std::uint8_t kCdTextSizeInfo = 0x8F;

// Character codes of a block.
inline constexpr std::uint8_t kCdTextIso8859_1 = 0x00;
inline constexpr std::uint8_t kCdTextAscii = 0x01;
inline constexpr std::uint8_t kCdTextMsJis = 0x80;

inline constexpr std::uint8_t kCdTextEnglish = 0x09;

struct CdTextBlock {
    std::uint8_t language = kCdTextEnglish;
    std::uint8_t characterCode = kCdTextIso8859_1;
    // Texts by pack type: the disc's first, then one for each track from
    // the first to the last; missing ones are empty.
    std::map<std::uint8_t, std::vector<std::string>> texts;
    // Items of the disc given as bytes (the genre: a 2-byte code, then text).
    std::map<std::uint8_t, std::vector<std::uint8_t>> binary;
};

struct CdText {
    std::uint8_t firstTrack = 1;
    std::uint8_t lastTrack = 1;
    std::vector<CdTextBlock> blocks;  // at most eight
};

// The packs of every block, in order; none when a block needs more packs
// than its sequence numbers can count or there are more than eight blocks.
std::optional<std::vector<std::uint8_t>> EncodeCdTextPacks(const CdText& text);

}  // namespace drive
