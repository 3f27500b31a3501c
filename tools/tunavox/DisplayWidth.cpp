/*
 * Measures and cuts UTF-8 text by terminal columns. Both public functions walk the text the same
 * way: decode the character at a byte offset, look up its columns, then step on by its byte
 * length. A malformed byte decodes with length 1, so the walk moves forward at each step and ends
 * on any input.
 */
#include "tools/tunavox/DisplayWidth.h"

#include "tools/tunavox/CharacterWidthTables.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace tunavox::tool {
namespace {

// One character of UTF-8 text: its code point, or nothing for a byte that
// does not start a well-formed character; and how many bytes it takes.
struct Character {
    std::optional<char32_t> codePoint;
    std::size_t length;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

Character DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    // A stray continuation byte (0x80 to 0xBF) gets length 0 here and is refused below.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return {std::nullopt, 1};
    // The mask keeps the lead byte's payload bits: for length 3 it is 0x0F, so E2 82 AC goes 0x2,
    // 0x82, 0x20AC.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        // Only the lead is consumed, so the byte that broke the sequence is decoded afresh as a
        // possible start.
        if (!IsContinuation(byte)) return {std::nullopt, 1};
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not well-formed.
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < kSmallest[length] || surrogate || codePoint > 0x10FFFF) return {std::nullopt, 1};
    return {codePoint, length};
}

template <std::size_t N> bool InRanges(const CodePointRange (&ranges)[N], char32_t codePoint) {
    // Finds the first range that starts past the code point; only the range before it can hold the
    // point. This needs the table sorted and free of overlaps.
    const auto after =
        std::upper_bound(std::begin(ranges), std::end(ranges), codePoint,
                         [](char32_t point, const CodePointRange& range) { return point < range.first; });
    return after != std::begin(ranges) && codePoint <= std::prev(after)->last;
}

std::size_t Columns(const Character& character) {
    if (!character.codePoint) return 1;
    const char32_t codePoint = *character.codePoint;
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) return 0;
    if (InRanges(kNoColumnRanges, codePoint)) return 0;
    return InRanges(kTwoColumnRanges, codePoint) ? 2 : 1;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character character = DecodeAt(text, at);
        columns += Columns(character);
        at += character.length;
    }
    return columns;
}

std::string CutToWidth(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const Character character = DecodeAt(text, at);
        const std::size_t width = Columns(character);
        // A mark of width 0 still passes when the columns are used up, so it stays with its base
        // character. With 3 columns and two wide characters, 2 + 2 > 3 stops after the first.
        if (used + width > columns) break;
        used += width;
        at += character.length;
    }
    return std::string(text.substr(0, at));
}

}  // namespace tunavox::tool
