// The CD-Text decoder on any bytes, taken as plain packs, as a .cdt file
// and as a READ TOC format 5 reply, and as packs whose CRCs are mended so
// that mutations reach the text reading behind the CRC check: the readers give whole packs or a
// refusal, and the decoder at most 8 blocks in order, tracks 1 to 99 in
// order, and texts of valid UTF-8 with no control character in them.
#include "fuzz/FuzzCheck.h"
#include "system/devices/drive/SubchannelCrc.h"
#include "tools/tunavox/CdText.h"
#include "tools/tunavox/CdTextPacks.h"

#include <string>
#include <vector>

namespace {

using tunavox::tool::CdText;
using tunavox::tool::CdTextEntry;

// Whether the text is UTF-8 of characters from U+0020 on, none of them
// DEL or a C1 control; the decoder writes no character above U+FFFF.
bool ShowableUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
        if (length == 0 || i + length > text.size()) return false;
        unsigned code = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return false;
        i += length;
    }
    return true;
}

bool ShowableEntry(const CdTextEntry& e) {
    for (const std::string* text :
         {&e.title, &e.performer, &e.songwriter, &e.composer, &e.arranger, &e.message, &e.code})
        if (!ShowableUtf8(*text)) return false;
    return true;
}

void CheckDecoded(const CdText& text, std::size_t size) {
    FUZZ_EXPECT(text.badPacks <= size / tunavox::tool::kCdTextPackSize);
    FUZZ_EXPECT(text.blocks.size() <= tunavox::tool::kCdTextBlocks);
    for (std::size_t b = 0; b < text.blocks.size(); ++b) {
        const auto& block = text.blocks[b];
        FUZZ_EXPECT(block.number < tunavox::tool::kCdTextBlocks);
        if (b > 0) FUZZ_EXPECT(block.number > text.blocks[b - 1].number);
        FUZZ_EXPECT(block.tracks.size() <= 99);
        FUZZ_EXPECT(ShowableEntry(block.disc) && block.disc.number == 0);
        for (std::size_t t = 0; t < block.tracks.size(); ++t) {
            FUZZ_EXPECT(block.tracks[t].number >= 1 && block.tracks[t].number <= 99);
            if (t > 0) FUZZ_EXPECT(block.tracks[t].number == block.tracks[t - 1].number + 1);
            FUZZ_EXPECT(ShowableEntry(block.tracks[t]));
        }
        FUZZ_EXPECT(ShowableUtf8(block.genre) && ShowableUtf8(block.discId));
    }
    if (!text.blocks.empty()) FUZZ_EXPECT(tunavox::tool::DefaultCdTextBlock(text) != nullptr);
}

void CheckPacks(const tunavox::tool::CdTextPacks& packs) {
    FUZZ_EXPECT(packs.packs.size() % tunavox::tool::kCdTextPackSize == 0);
    FUZZ_EXPECT(packs.packs.size() <= tunavox::tool::kCdTextMaxPacks * tunavox::tool::kCdTextPackSize);
    if (packs.Refused()) FUZZ_EXPECT(packs.packs.empty());
    CheckDecoded(tunavox::tool::DecodeCdText(packs.packs), packs.packs.size());
}

// The bytes with every whole pack's CRC made to match.
std::vector<std::uint8_t> WithCrcsMended(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> mended(bytes.begin(), bytes.end());
    constexpr std::size_t kPack = tunavox::tool::kCdTextPackSize;
    for (std::size_t at = 0; at + kPack <= mended.size(); at += kPack) {
        const std::uint16_t crc = drive::SubchannelCrc(std::span(mended).subspan(at, 16));
        mended[at + 16] = std::uint8_t(crc >> 8);
        mended[at + 17] = std::uint8_t(crc);
    }
    return mended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckDecoded(tunavox::tool::DecodeCdText(bytes), size);
    const CdText mended = tunavox::tool::DecodeCdText(WithCrcsMended(bytes));
    FUZZ_EXPECT(mended.badPacks == 0);
    CheckDecoded(mended, size);
    CheckPacks(tunavox::tool::PacksOfCdtFile(bytes));
    CheckPacks(tunavox::tool::PacksOfReadTocReply(bytes));
    return 0;
}
