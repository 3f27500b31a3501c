#include "tools/tunavox/QFrame.h"

#include "system/devices/drive/SubchannelCrc.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

constexpr unsigned kAdrCatalog = 2;
constexpr unsigned kAdrIsrc = 3;
constexpr std::size_t kCrcCovered = 10;  // bytes 0-9
constexpr std::size_t kCatalogDigits = 13;
constexpr std::size_t kIsrcCharacters = 5;
constexpr std::size_t kIsrcDigits = 7;
constexpr std::uint8_t kQBit = 0x40;  // the Q channel's bit in a raw P-W byte

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperOrDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }
bool AllZeros(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

// The n-th BCD digit (high nibble first) of the bytes from `first` on, when
// it is a decimal digit.
std::optional<char> BcdDigit(const QFrame& frame, std::size_t first, std::size_t n) {
    const std::uint8_t byte = frame[first + n / 2];
    const unsigned nibble = n % 2 == 0 ? byte >> 4 : byte & 0x0F;
    if (nibble > 9) return std::nullopt;
    return char('0' + nibble);
}

// Appends count BCD digits from byte `first` on; false at a nibble above 9.
bool AppendDigits(const QFrame& frame, std::size_t first, std::size_t count, std::string& text) {
    for (std::size_t n = 0; n < count; ++n) {
        const std::optional<char> digit = BcdDigit(frame, first, n);
        if (!digit) return false;
        text += *digit;
    }
    return true;
}

// A 6-bit ISRC character code: '0'-'9' are 0x00-0x09, 'A'-'Z' 0x11-0x2A.
std::optional<char> IsrcCharacter(unsigned code) {
    const char c = char('0' + code);
    if (!IsUpperOrDigit(c)) return std::nullopt;
    return c;
}

}  // namespace

bool QFrameIntact(const QFrame& frame) {
    const std::uint16_t stored = std::uint16_t((frame[10] << 8) | frame[11]);
    return ::drive::SubchannelCrc(std::span(frame).first(kCrcCovered)) == stored;
}

unsigned QAdr(const QFrame& frame) { return frame[0] & 0x0F; }

QFrame QFrameOfRaw(std::span<const std::uint8_t, kRawSubChannelBytes> raw) {
    QFrame frame{};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if ((raw[i] & kQBit) != 0) frame[i / 8] |= std::uint8_t(0x80 >> (i % 8));
    }
    return frame;
}

bool IsCatalogNumber(std::string_view text) {
    return text.size() == kCatalogDigits && std::all_of(text.begin(), text.end(), IsDigit) && !AllZeros(text);
}

bool IsIsrc(std::string_view text) {
    if (text.size() != kIsrcCharacters + kIsrcDigits || AllZeros(text)) return false;
    const std::string_view owner = text.substr(0, kIsrcCharacters);
    const std::string_view digits = text.substr(kIsrcCharacters);
    return std::all_of(owner.begin(), owner.end(), IsUpperOrDigit) &&
           std::all_of(digits.begin(), digits.end(), IsDigit);
}

// Bytes 1-7 hold the 13 digits and a zero nibble.
std::optional<std::string> CatalogOfFrame(const QFrame& frame) {
    if (QAdr(frame) != kAdrCatalog || !QFrameIntact(frame)) return std::nullopt;
    std::string catalog;
    if (!AppendDigits(frame, 1, kCatalogDigits, catalog) || !IsCatalogNumber(catalog)) return std::nullopt;
    return catalog;
}

// Bytes 1-4 hold five 6-bit characters and two zero bits, bytes 5-8 the
// seven digits and a zero nibble.
std::optional<std::string> IsrcOfFrame(const QFrame& frame) {
    if (QAdr(frame) != kAdrIsrc || !QFrameIntact(frame)) return std::nullopt;
    const std::uint32_t packed =
        (std::uint32_t(frame[1]) << 24) | (std::uint32_t(frame[2]) << 16) | (std::uint32_t(frame[3]) << 8) | frame[4];
    std::string isrc;
    for (std::size_t n = 0; n < kIsrcCharacters; ++n) {
        const std::optional<char> c = IsrcCharacter((packed >> (26 - 6 * n)) & 0x3F);
        if (!c) return std::nullopt;
        isrc += *c;
    }
    if (!AppendDigits(frame, 5, kIsrcDigits, isrc) || !IsIsrc(isrc)) return std::nullopt;
    return isrc;
}

}  // namespace tunavox::tool
