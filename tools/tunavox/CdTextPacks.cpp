/*
 * Turns raw bytes into a run of whole CD-Text packs, or into a refusal that says why it cannot.
 * Both entry points check the size and the length field first, then pass what follows the header
 * to one helper that cuts it to whole packs. A file is held to its exact size, while a drive's
 * reply is taken as far as it goes, with a note on what is left out.
 */
#include "tools/tunavox/CdTextPacks.h"

#include "tools/tunavox/CdText.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kLengthFieldSize = 2;

// Does no size check of its own: the callers first make sure that at least the four header bytes
// are there.
std::size_t LengthField(std::span<const std::uint8_t> header) { return std::size_t(header[0]) << 8 | header[1]; }

CdTextPacks Packs(std::span<const std::uint8_t> bytes) {
    const std::size_t whole = bytes.size() - bytes.size() % kCdTextPackSize;
    return {{bytes.begin(), bytes.begin() + std::ptrdiff_t(whole)}, {}, {}};
}

CdTextPacks Refuse(std::string why) { return {{}, std::move(why), {}}; }

}  // namespace

CdTextPacks PacksOfCdtFile(std::span<const std::uint8_t> file) {
    if (file.size() > kCdTextMaxPacks * kCdTextPackSize + kHeaderSize)
        return Refuse("larger than " + std::to_string(kCdTextMaxPacks) + " packs");
    switch (file.size() % kCdTextPackSize) {
    case 0:
        if (file.empty()) return Refuse("empty");
        return Packs(file);
    case kHeaderSize:
        // The length field does not count itself: a header and one pack make 22 bytes, so the
        // field must say 20.
        if (LengthField(file) != file.size() - kLengthFieldSize)
            return Refuse("the header's length " + std::to_string(LengthField(file)) + " does not match the file's " +
                          std::to_string(file.size() - kLengthFieldSize) + " bytes after it");
        if (file.size() == kHeaderSize) return Refuse("a header without packs");
        return Packs(file.subspan(kHeaderSize));
    case 1:
        if (file.back() != 0) return Refuse("the byte after the packs is not zero");
        // A lone zero byte passes the check above and would otherwise come out as an empty
        // success.
        if (file.size() == 1) return Refuse("no packs");
        return Packs(file.first(file.size() - 1));
    default:
        return Refuse("size " + std::to_string(file.size()) +
                      " is no number of 18-byte packs, with or without a header");
    }
}

CdTextPacks PacksOfReadTocReply(std::span<const std::uint8_t> reply) {
    if (reply.size() < kHeaderSize) return Refuse("the reply is shorter than its header");
    const std::size_t claimed = LengthField(reply);
    // Without this check a length of 0 or 1 would put `end` before the header's end, and the
    // unsigned subtraction below would wrap.
    if (claimed < kHeaderSize - kLengthFieldSize) return Refuse("the reply's length does not cover its header");
    // With 24 bytes in hand and a length of 38, `end` is min(24, 40) = 24; of the 20 bytes after
    // the header 18 are kept.
    const std::size_t end = std::min(reply.size(), claimed + kLengthFieldSize);
    const auto packs = reply.subspan(kHeaderSize, end - kHeaderSize);
    CdTextPacks result = Packs(packs.first(std::min(packs.size(), kCdTextMaxPacks * kCdTextPackSize)));
    if (end < claimed + kLengthFieldSize)
        result.note = "the reply's length counts " + std::to_string(claimed) + " bytes, " +
                      std::to_string(reply.size() - kLengthFieldSize) + " came";
    else if (result.packs.size() != packs.size())
        result.note = std::to_string(packs.size() - result.packs.size()) + " bytes after the last whole pack left out";
    return result;
}

}  // namespace tunavox::tool
