/*
 * Encodes CD-Text block by block in two passes. The first cuts the texts of each block into packs,
 * joining those of one type into a single stream that is sliced every 12 bytes. The second adds
 * three size packs to each block and seals all its packs with their CRC. The passes are apart
 * because the size record of any block lists the last sequence number of all of them, so the pack
 * counts must be known before the first record is made.
 */
#include "system/devices/drive/CdTextPacks.h"

#include "system/devices/drive/SubchannelCrc.h"

#include <algorithm>
#include <array>
#include <span>

namespace drive {
namespace {

using Pack = std::array<std::uint8_t, kCdTextPackBytes>;

// One type's stream of bytes, and where each text of it starts, so that a
// pack can name the track of its first byte and how far into that text it
// begins.
struct TextStream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> starts;  // of each text, the disc's first
};

// Lays out count texts, each closed by one zero byte, or two in a double-byte encoding. A text
// that is missing or empty still gets its terminator and its start, so the position of a start in
// the list tells the track.
TextStream StreamOf(const std::vector<std::string>& texts, std::size_t count, bool doubleByte) {
    TextStream stream;
    for (std::size_t i = 0; i < count; ++i) {
        stream.starts.push_back(stream.bytes.size());
        if (i < texts.size()) stream.bytes.insert(stream.bytes.end(), texts[i].begin(), texts[i].end());
        stream.bytes.push_back(0);
        if (doubleByte) stream.bytes.push_back(0);
    }
    return stream;
}

bool HasText(const std::vector<std::string>& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const std::string& text) { return !text.empty(); });
}

// The CRC covers the first 16 bytes and is stored high byte first, so the pack must be complete
// before this is called.
void SealPack(Pack& pack) {
    const std::uint16_t crc = SubchannelCrc(std::span(pack).first(16));
    pack[16] = std::uint8_t(crc >> 8);
    pack[17] = std::uint8_t(crc);
}

class BlockWriter {
public:
    BlockWriter(const CdText& text, std::size_t block) : text_(text), block_(block) {}

    // Gives the packs of the block in rising order of type. They are moved out at the end, so a
    // writer serves for one call.
    std::vector<Pack> TextPacks() {
        const CdTextBlock& block = text_.blocks[block_];
        // One text for each track and one more for the disc: tracks 1 to 3 make 4.
        const std::size_t count = std::size_t(text_.lastTrack - text_.firstTrack + 1) + 1;
        const bool doubleByte = (block.characterCode & 0x80) != 0;
        for (std::uint8_t type = kCdTextTitle; type < kCdTextSizeInfo; ++type) {
            if (auto texts = block.texts.find(type); texts != block.texts.end() && HasText(texts->second)) {
                AppendStream(type, StreamOf(texts->second, count, doubleByte), doubleByte);
            } else if (auto bytes = block.binary.find(type); bytes != block.binary.end() && !bytes->second.empty()) {
                // Bytes count as one item of the disc: the single start at 0 makes each of their
                // packs name track 0. They are used when the type has no text that is not empty.
                AppendStream(type, TextStream{bytes->second, {0}}, false);
            }
        }
        return std::move(packs_);
    }

private:
    void AppendStream(std::uint8_t type, const TextStream& stream, bool doubleByte) {
        for (std::size_t at = 0; at < stream.bytes.size(); at += kCdTextPayloadBytes) {
            // The text holding this pack's first byte, and how many of its
            // characters earlier packs carried.
            const auto text = std::upper_bound(stream.starts.begin(), stream.starts.end(), at) - 1;
            const std::size_t index = std::size_t(text - stream.starts.begin());
            const std::size_t carried = (at - *text) / (doubleByte ? 2 : 1);
            Pack pack{};
            pack[0] = type;
            pack[1] = index == 0 ? 0 : std::uint8_t(text_.firstTrack + index - 1);
            pack[2] = std::uint8_t(packs_.size());  // sequence numbers wrap only past the limit checked later
            // The carried count has four bits and stays at 15 beyond that. Block 1 in a
            // double-byte encoding with 20 characters carried gives 0x80 | 0x10 | 0x0F, which is
            // 0x9F.
            pack[3] = std::uint8_t((doubleByte ? 0x80 : 0) | (block_ << 4) | std::min<std::size_t>(carried, 15));
            const std::size_t length = std::min(kCdTextPayloadBytes, stream.bytes.size() - at);
            std::copy_n(stream.bytes.begin() + std::ptrdiff_t(at), length, pack.begin() + 4);
            packs_.push_back(pack);
        }
    }

    const CdText& text_;
    std::size_t block_;
    std::vector<Pack> packs_;
};

// The 36-byte size record of a block, spread over its three 0x8F packs.
std::array<std::uint8_t, 36> SizeRecord(const CdText& text, std::size_t block, const std::vector<Pack>& packs,
                                        const std::vector<std::size_t>& lastSequence) {
    std::array<std::uint8_t, 36> record{};
    record[0] = text.blocks[block].characterCode;
    record[1] = text.firstTrack;
    record[2] = text.lastTrack;
    for (const Pack& pack : packs) ++record[4 + (pack[0] - kCdTextTitle)];
    record[4 + (kCdTextSizeInfo - kCdTextTitle)] = 3;
    // Both lists have room for eight blocks, which EncodeCdTextPacks checks first. Places of
    // blocks that do not exist stay zero.
    for (std::size_t b = 0; b < text.blocks.size(); ++b) {
        record[20 + b] = std::uint8_t(lastSequence[b]);
        record[28 + b] = text.blocks[b].language;
    }
    return record;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeCdTextPacks(const CdText& text) {
    if (text.blocks.size() > kCdTextMaxBlocks || text.lastTrack < text.firstTrack) return std::nullopt;
    std::vector<std::vector<Pack>> blocks;
    std::vector<std::size_t> lastSequence;
    for (std::size_t block = 0; block < text.blocks.size(); ++block) {
        blocks.push_back(BlockWriter(text, block).TextPacks());
        if (blocks.back().size() + 3 > kCdTextMaxPacksPerBlock) return std::nullopt;
        // Numbering starts at 0 and three size packs follow: 10 text packs take 0 to 9, the size
        // packs 10 to 12, and the last is 12.
        lastSequence.push_back(blocks.back().size() + 2);
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        std::vector<Pack>& packs = blocks[block];
        const auto record = SizeRecord(text, block, packs, lastSequence);
        for (std::uint8_t part = 0; part < 3; ++part) {
            Pack pack{};
            pack[0] = kCdTextSizeInfo;
            // In a size pack this byte tells which third of the record it carries, not a track.
            pack[1] = part;
            pack[2] = std::uint8_t(packs.size());
            pack[3] = std::uint8_t(block << 4);
            std::copy_n(record.begin() + part * kCdTextPayloadBytes, kCdTextPayloadBytes, pack.begin() + 4);
            packs.push_back(pack);
        }
        for (Pack& pack : packs) {
            SealPack(pack);
            bytes.insert(bytes.end(), pack.begin(), pack.end());
        }
    }
    return bytes;
}

}  // namespace drive
