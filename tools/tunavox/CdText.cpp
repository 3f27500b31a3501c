#include "tools/tunavox/CdText.h"

#include "system/devices/drive/SubchannelCrc.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tunavox::tool {
namespace {

constexpr std::size_t kPayloadSize = 12;
constexpr unsigned kLastTrack = 99;
constexpr unsigned kSizeInfoPacks = 3;

enum PackType : std::uint8_t {
    kTitle = 0x80,
    kPerformer = 0x81,
    kSongwriter = 0x82,
    kComposer = 0x83,
    kArranger = 0x84,
    kMessage = 0x85,
    kDiscId = 0x86,
    kGenre = 0x87,
    kCode = 0x8E,
    kSizeInfo = 0x8F,
};
constexpr std::uint8_t kFirstType = 0x80;
constexpr std::uint8_t kLastType = 0x8F;

// Byte 3 of a pack.
constexpr std::uint8_t kDoubleByteFlag = 0x80;
constexpr unsigned kBlockShift = 4;
constexpr std::uint8_t kBlockMask = 0x07;
constexpr std::uint8_t kCharacterPositionMask = 0x0F;

// Character codes of the size information; those with the top bit set
// (MS-JIS, Korean, Mandarin) are double-byte.
constexpr std::uint8_t kIso8859_1 = 0x00;
constexpr std::uint8_t kAscii = 0x01;
constexpr std::uint8_t kDoubleByteCodes = 0x80;

// One pack as it arrived: 4 header bytes, 12 payload bytes, CRC.
struct Pack {
    std::uint8_t type = 0;
    std::uint8_t track = 0;  // the track of the pack's first character
    std::uint8_t sequence = 0;
    std::uint8_t flags = 0;
    std::array<std::uint8_t, kPayloadSize> payload{};
    std::size_t arrival = 0;  // index in the input

    unsigned Block() const { return (flags >> kBlockShift) & kBlockMask; }
    bool DoubleByte() const { return (flags & kDoubleByteFlag) != 0; }
    unsigned CharacterPosition() const { return flags & kCharacterPositionMask; }
};

std::string Hex2(unsigned value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
}

std::string TypeName(std::uint8_t type) {
    switch (type) {
    case kTitle: return "title";
    case kPerformer: return "performer";
    case kSongwriter: return "songwriter";
    case kComposer: return "composer";
    case kArranger: return "arranger";
    case kMessage: return "message";
    case kDiscId: return "disc id";
    case kGenre: return "genre";
    case kCode: return "UPC/EAN/ISRC";
    default: return "type " + Hex2(type);
    }
}

std::string TrackName(unsigned track) { return track == 0 ? "the disc" : "track " + std::to_string(track); }

bool CrcMatches(std::span<const std::uint8_t> bytes) {
    const std::uint16_t stored = std::uint16_t(bytes[16] << 8 | bytes[17]);
    return ::drive::SubchannelCrc(bytes.first(16)) == stored;
}

Pack PackAt(std::span<const std::uint8_t> bytes, std::size_t arrival) {
    Pack pack{bytes[0], bytes[1], bytes[2], bytes[3], {}, arrival};
    std::copy_n(bytes.begin() + 4, kPayloadSize, pack.payload.begin());
    return pack;
}

// The packs whose CRC holds, in arrival order; the others are counted.
std::vector<Pack> GoodPacks(std::span<const std::uint8_t> bytes, CdText& result) {
    std::size_t count = bytes.size() / kCdTextPackSize;
    if (bytes.size() % kCdTextPackSize != 0)
        result.notes.push_back("cut short: " + std::to_string(bytes.size() % kCdTextPackSize) +
                               " bytes after the last whole pack left out");
    if (count > kCdTextMaxPacks) {
        result.notes.push_back("more than " + std::to_string(kCdTextMaxPacks) + " packs: the rest left out");
        count = kCdTextMaxPacks;
    }
    std::vector<Pack> packs;
    unsigned foreign = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto bytesOfPack = bytes.subspan(i * kCdTextPackSize, kCdTextPackSize);
        if (!CrcMatches(bytesOfPack)) {
            ++result.badPacks;
        } else if (bytesOfPack[0] < kFirstType || bytesOfPack[0] > kLastType) {
            ++foreign;
        } else {
            packs.push_back(PackAt(bytesOfPack, i));
        }
    }
    if (foreign > 0) result.notes.push_back(std::to_string(foreign) + " packs of no CD-Text type left out");
    return packs;
}

// Blocks come in order and sequence numbers count up within each. Packs
// that came otherwise are put in that order, which is all the decoder
// needs; a repeated sequence number is only reported (the first pack of a
// kind wins where two disagree).
void PutInOrder(std::vector<Pack>& packs, CdText& result) {
    const auto before = [](const Pack& a, const Pack& b) {
        return a.Block() != b.Block() ? a.Block() < b.Block() : a.sequence < b.sequence;
    };
    if (!std::is_sorted(packs.begin(), packs.end(), before)) {
        std::stable_sort(packs.begin(), packs.end(), before);
        result.notes.push_back("packs out of order: put in block and sequence order");
    }
    const auto repeated = std::adjacent_find(packs.begin(), packs.end(), [](const Pack& a, const Pack& b) {
        return a.Block() == b.Block() && a.sequence == b.sequence;
    });
    if (repeated != packs.end())
        result.notes.push_back("block " + std::to_string(repeated->Block()) + " repeats sequence number " +
                               std::to_string(repeated->sequence));
}

// --- Texts -----------------------------------------------------------------

// The raw texts of one (block, type), by track (0 = disc).
using RawTexts = std::map<unsigned, std::string>;

struct TextReading {
    std::size_t width = 1;  // bytes per character
    std::uint8_t type = 0;
    std::vector<std::string>* notes = nullptr;

    void Note(const std::string& text) const { notes->push_back(TypeName(type) + ": " + text); }
};

// Where the text starting at `at` ends (its terminator), or npos.
std::size_t TerminatorAt(const std::string& bytes, std::size_t at, std::size_t width) {
    for (std::size_t i = at; i + width <= bytes.size(); i += width) {
        if (std::all_of(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + width),
                        [](char c) { return c == 0; }))
            return i;
    }
    return std::string::npos;
}

// The texts of a run of packs with consecutive sequence numbers: the first
// belongs to the first pack's track, each next one to the next track. A run
// that starts inside a text (its first pack lost) skips that text.
void ReadRun(std::span<const Pack> run, const TextReading& reading, RawTexts& texts) {
    std::string bytes;
    for (const Pack& pack : run) bytes.append(pack.payload.begin(), pack.payload.end());
    unsigned track = run.front().track;
    std::size_t at = 0;
    if (run.front().CharacterPosition() != 0) {
        reading.Note("the start of " + TrackName(track) + "'s text is missing; left out");
        at = TerminatorAt(bytes, 0, reading.width);
        if (at == std::string::npos) return;
        at += reading.width;
        ++track;
    }
    const std::size_t padding = bytes.find_last_not_of('\0') + 1;  // zeros after the last text
    while (at < padding) {
        if (track > kLastTrack) {
            reading.Note("texts past track 99 left out");
            return;
        }
        const std::size_t end = TerminatorAt(bytes, at, reading.width);
        if (end == std::string::npos) {  // cut short or run on: either way not the text written
            reading.Note(TrackName(track) + "'s text has no terminator; left out");
            return;
        }
        texts.emplace(track, bytes.substr(at, end - at));  // the first text given for a track wins
        at = end + reading.width;
        ++track;
    }
}

// A text of one TAB (two in double-byte text) repeats the previous track's.
void RepeatTabs(RawTexts& texts, const TextReading& reading) {
    const std::string tab(reading.width, '\t');
    for (auto& [track, text] : texts) {
        if (text != tab) continue;
        const auto previous = texts.find(track - 1);
        if (track == 0 || previous == texts.end()) {
            reading.Note(TrackName(track) + " repeats a text before it that is not there; left empty");
            text.clear();
        } else {
            text = previous->second;
        }
    }
}

RawTexts ReadTexts(std::span<const Pack> packs, const TextReading& reading) {
    RawTexts texts;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= packs.size(); ++i) {
        if (i < packs.size() && packs[i].sequence == std::uint8_t(packs[i - 1].sequence + 1)) continue;
        ReadRun(packs.subspan(start, i - start), reading, texts);
        start = i;
    }
    RepeatTabs(texts, reading);
    return texts;
}

// --- Characters ------------------------------------------------------------

enum class Charset { Iso8859_1, Ascii };

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

constexpr unsigned kReplacementCharacter = 0xFFFD;

// C0 and C1 controls and DEL are never shown.
bool ShownCharacter(unsigned code) { return code >= 0x20 && code != 0x7F && (code < 0x80 || code >= 0xA0); }

bool Shown(unsigned byte, Charset charset) {
    if (charset == Charset::Ascii && byte >= 0x80) return false;
    return ShownCharacter(byte);
}

// The code point at `at` and its length in bytes; none for a byte that
// starts no well-formed UTF-8 sequence (overlong forms and surrogates too).
std::optional<std::pair<unsigned, std::size_t>> Utf8At(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    unsigned code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    constexpr unsigned kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return std::nullopt;
    return std::pair{code, length};
}

// The text in UTF-8. A control character, or a byte the character set does
// not define, becomes U+FFFD rather than vanishing: a title that moved a
// cursor or broke a line would spoil the display, and the mark shows that
// something was there. The block's notes say which text (`what`) had one.
std::string ShownText(const std::string& bytes, Charset charset, const std::string& what,
                      std::vector<std::string>& notes) {
    std::string out;
    bool replaced = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        replaced |= !Shown(byte, charset);
        AppendUtf8(out, Shown(byte, charset) ? byte : kReplacementCharacter);
    }
    if (replaced) notes.push_back(what + ": control or undefined characters shown as U+FFFD");
    return out;
}

// --- Blocks ----------------------------------------------------------------

std::optional<CdTextSizeInfo> SizeInfoOf(std::span<const Pack> packs, CdTextBlock& block) {
    std::array<const Pack*, kSizeInfoPacks> parts{};
    for (const Pack& pack : packs) {
        if (pack.type == kSizeInfo && pack.track < kSizeInfoPacks && parts[pack.track] == nullptr)
            parts[pack.track] = &pack;
    }
    const bool any = std::any_of(packs.begin(), packs.end(), [](const Pack& p) { return p.type == kSizeInfo; });
    if (std::find(parts.begin(), parts.end(), nullptr) != parts.end()) {
        if (any) block.notes.push_back("size information incomplete; not used");
        return std::nullopt;
    }
    std::array<std::uint8_t, kSizeInfoPacks * kPayloadSize> record{};
    for (unsigned i = 0; i < kSizeInfoPacks; ++i)
        std::copy(parts[i]->payload.begin(), parts[i]->payload.end(), record.begin() + i * kPayloadSize);
    CdTextSizeInfo info{record[0], record[1], record[2], record[3], {}, {}, {}};
    std::copy_n(record.begin() + 4, info.packCounts.size(), info.packCounts.begin());
    std::copy_n(record.begin() + 20, info.lastSequence.size(), info.lastSequence.begin());
    std::copy_n(record.begin() + 28, info.languages.size(), info.languages.begin());
    return info;
}

// Reports where the size information disagrees with the packs that came.
void CheckCounts(std::span<const Pack> packs, const CdTextSizeInfo& info, CdTextBlock& block) {
    for (unsigned type = kFirstType; type <= kLastType; ++type) {
        const auto found =
            std::size_t(std::count_if(packs.begin(), packs.end(), [&](const Pack& p) { return p.type == type; }));
        const unsigned counted = info.packCounts[type - kFirstType];
        if (found != counted)
            block.notes.push_back("size information counts " + std::to_string(counted) + " packs of " +
                                  TypeName(std::uint8_t(type)) + ", " + std::to_string(found) + " came");
    }
    if (info.lastSequence[block.number] != packs.back().sequence)
        block.notes.push_back("size information ends the block at sequence number " +
                              std::to_string(info.lastSequence[block.number]) + ", the last pack has " +
                              std::to_string(packs.back().sequence));
}

std::vector<Pack> PacksOfType(std::span<const Pack> packs, std::uint8_t type) {
    std::vector<Pack> chosen;
    std::copy_if(packs.begin(), packs.end(), std::back_inserter(chosen), [&](const Pack& p) { return p.type == type; });
    return chosen;
}

// How the block's texts are written, or why they cannot be shown.
struct BlockCharset {
    std::optional<Charset> charset;
    std::string unshown;  // why not, when there is no charset
};

std::string DoubleByteCodeName(std::uint8_t code) {
    switch (code) {
    case 0x80: return "MS-JIS";
    case 0x81: return "Korean";
    case 0x82: return "Mandarin";
    default: return "code " + Hex2(code);
    }
}

BlockCharset CharsetOf(const CdTextBlock& block, std::span<const Pack> packs) {
    const bool doubleByte = std::any_of(packs.begin(), packs.end(), [](const Pack& p) {
        return p.DoubleByte() && p.type >= kTitle && p.type <= kMessage;
    });
    const std::uint8_t code = block.sizeInfo ? block.sizeInfo->characterCode : kIso8859_1;
    if (code >= kDoubleByteCodes) return {std::nullopt, "double-byte characters (" + DoubleByteCodeName(code) + ")"};
    if (doubleByte) return {std::nullopt, "double-byte characters"};
    if (code == kIso8859_1) return {Charset::Iso8859_1, {}};
    if (code == kAscii) return {Charset::Ascii, {}};
    return {std::nullopt, "unknown character code " + Hex2(code)};
}

std::string* FieldOf(CdTextEntry& entry, std::uint8_t type) {
    switch (type) {
    case kTitle: return &entry.title;
    case kPerformer: return &entry.performer;
    case kSongwriter: return &entry.songwriter;
    case kComposer: return &entry.composer;
    case kArranger: return &entry.arranger;
    case kMessage: return &entry.message;
    case kCode: return &entry.code;
    default: return nullptr;
    }
}

// The texts of every type that has one per track, by track.
using BlockTexts = std::map<std::uint8_t, RawTexts>;

BlockTexts ReadTrackTexts(std::span<const Pack> packs, const BlockCharset& blockCharset, CdTextBlock& block) {
    BlockTexts texts;
    for (const std::uint8_t type : {kTitle, kPerformer, kSongwriter, kComposer, kArranger, kMessage, kCode}) {
        const auto ofType = PacksOfType(packs, type);
        if (ofType.empty()) continue;
        const bool doubleByte = ofType.front().DoubleByte();
        if (type != kCode && !blockCharset.charset) {
            block.notes.push_back(TypeName(type) + " texts not shown: " + blockCharset.unshown);
            continue;
        }
        if (type == kCode && doubleByte) {
            block.notes.push_back(TypeName(type) + " texts not shown: double-byte characters");
            continue;
        }
        texts[type] = ReadTexts(ofType, TextReading{doubleByte ? 2u : 1u, type, &block.notes});
    }
    return texts;
}

// The tracks the block has texts for: the size information's range, or
// else every track from the first to the last given a text.
std::pair<unsigned, unsigned> TrackRange(const CdTextBlock& block, const BlockTexts& texts) {
    if (block.sizeInfo) {
        const auto& info = *block.sizeInfo;
        if (info.firstTrack >= 1 && info.firstTrack <= info.lastTrack && info.lastTrack <= kLastTrack)
            return {info.firstTrack, info.lastTrack};
    }
    unsigned first = kLastTrack + 1;
    unsigned last = 0;
    for (const auto& [type, byTrack] : texts) {
        for (const auto& [track, text] : byTrack) {
            if (track == 0 || text.empty()) continue;
            first = std::min(first, track);
            last = std::max(last, track);
        }
    }
    return {first, last};
}

Charset CharsetForType(std::uint8_t type, unsigned track, Charset blockCharset) {
    if (type == kCode) return track == 0 ? Charset::Ascii : Charset::Iso8859_1;
    return blockCharset;
}

// Where the block keeps a track's texts; none for a track it does not have.
CdTextEntry* EntryOf(CdTextBlock& block, unsigned track) {
    if (track == 0) return &block.disc;
    const auto found =
        std::find_if(block.tracks.begin(), block.tracks.end(), [&](const CdTextEntry& e) { return e.number == track; });
    return found == block.tracks.end() ? nullptr : &*found;
}

void FillEntries(CdTextBlock& block, const BlockTexts& texts, Charset charset) {
    const auto [first, last] = TrackRange(block, texts);
    if (block.sizeInfo && (first != block.sizeInfo->firstTrack || last != block.sizeInfo->lastTrack))
        block.notes.push_back("size information gives no usable track range; tracks taken from the texts");
    block.disc.number = 0;
    for (unsigned track = first; track <= last; ++track) block.tracks.push_back(CdTextEntry{track});
    for (const auto& [type, byTrack] : texts) {
        for (const auto& [track, text] : byTrack) {
            const std::string what = TypeName(type) + " of " + TrackName(track);
            if (CdTextEntry* entry = EntryOf(block, track))
                *FieldOf(*entry, type) = ShownText(text, CharsetForType(type, track, charset), what, block.notes);
            else if (!text.empty()) block.notes.push_back(what + " left out: no such track");
        }
    }
}

// The genre: a 2-byte code, then an ASCII text. Some writers repeat the
// code at the start of every pack (libcdio's own test data does); a later
// pack that starts with the code has it taken off.
void ReadGenre(std::span<const Pack> packs, CdTextBlock& block) {
    const auto ofType = PacksOfType(packs, kGenre);
    if (ofType.empty()) return;
    const auto& head = ofType.front().payload;
    block.genreCode = std::uint16_t(head[0] << 8 | head[1]);
    std::string bytes(head.begin() + 2, head.end());
    for (std::size_t i = 1; i < ofType.size(); ++i) {
        const auto& payload = ofType[i].payload;
        if (ofType[i].sequence != std::uint8_t(ofType[i - 1].sequence + 1)) break;  // the rest came apart
        const bool repeatsCode = payload[0] == head[0] && payload[1] == head[1];
        bytes.append(payload.begin() + (repeatsCode ? 2 : 0), payload.end());
    }
    block.genre = ShownText(bytes.substr(0, bytes.find('\0')), Charset::Ascii, "genre", block.notes);
}

void ReadDiscId(std::span<const Pack> packs, CdTextBlock& block) {
    const auto ofType = PacksOfType(packs, kDiscId);
    if (ofType.empty()) return;
    const RawTexts texts = ReadTexts(ofType, TextReading{1, kDiscId, &block.notes});
    const auto disc = texts.find(0);
    if (disc != texts.end()) block.discId = ShownText(disc->second, Charset::Ascii, "disc id", block.notes);
}

CdTextBlock DecodeBlock(unsigned number, std::span<const Pack> packs) {
    CdTextBlock block;
    block.number = number;
    block.sizeInfo = SizeInfoOf(packs, block);
    if (block.sizeInfo) {
        block.language = block.sizeInfo->languages[number];
        CheckCounts(packs, *block.sizeInfo, block);
    }
    // A block whose own texts cannot be shown still shows its UPC/EAN and ISRCs.
    const BlockCharset charset = CharsetOf(block, packs);
    FillEntries(block, ReadTrackTexts(packs, charset, block), charset.charset.value_or(Charset::Ascii));
    ReadDiscId(packs, block);
    ReadGenre(packs, block);
    return block;
}

// Every block's size information names the languages of all blocks; a
// block without its own takes its language from the first that has one.
const CdTextSizeInfo* FirstSizeInfo(const CdText& text) {
    for (const CdTextBlock& block : text.blocks) {
        if (block.sizeInfo) return &*block.sizeInfo;
    }
    return nullptr;
}

}  // namespace

std::string ShownUtf8Text(std::string_view text, std::size_t maxBytes, bool& replaced) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto character = Utf8At(text, at);
        const bool shown = character && ShownCharacter(character->first);
        replaced |= !shown;
        const unsigned code = shown ? character->first : kReplacementCharacter;
        std::string next;
        AppendUtf8(next, code);
        if (out.size() + next.size() > maxBytes) break;
        out += next;
        at += character ? character->second : 1;
    }
    return out;
}

const CdTextEntry* CdTextBlock::Track(unsigned track) const {
    const auto found =
        std::find_if(tracks.begin(), tracks.end(), [&](const CdTextEntry& e) { return e.number == track; });
    return found == tracks.end() ? nullptr : &*found;
}

CdText DecodeCdText(std::span<const std::uint8_t> bytes) {
    CdText result;
    std::vector<Pack> packs = GoodPacks(bytes, result);
    PutInOrder(packs, result);
    const std::span<const Pack> all(packs);
    for (std::size_t start = 0; start < packs.size();) {
        const unsigned number = packs[start].Block();
        std::size_t end = start;
        while (end < packs.size() && packs[end].Block() == number) ++end;
        result.blocks.push_back(DecodeBlock(number, all.subspan(start, end - start)));
        start = end;
    }
    if (const CdTextSizeInfo* info = FirstSizeInfo(result)) {
        for (CdTextBlock& block : result.blocks) {
            if (!block.sizeInfo) block.language = info->languages[block.number];
        }
    }
    return result;
}

const CdTextBlock* DefaultCdTextBlock(const CdText& text) {
    if (text.blocks.empty()) return nullptr;
    if (const CdTextSizeInfo* info = FirstSizeInfo(text)) {
        for (unsigned number = 0; number < kCdTextBlocks; ++number) {
            if (!info->Lists(number)) continue;
            const auto found = std::find_if(text.blocks.begin(), text.blocks.end(),
                                            [&](const CdTextBlock& b) { return b.number == number; });
            if (found != text.blocks.end()) return &*found;
        }
    }
    return &text.blocks.front();
}

const CdTextBlock* CdTextBlockInLanguage(const CdText& text, std::uint8_t language) {
    const auto found = std::find_if(text.blocks.begin(), text.blocks.end(),
                                    [&](const CdTextBlock& b) { return b.language == language; });
    return found == text.blocks.end() ? nullptr : &*found;
}

}  // namespace tunavox::tool
