/*
 * Loads a whole sheet after checking that it looks like text, and supplies the small checks and
 * conversions needed for its lines. ReadSheetText is the function that reads the disk and throws
 * ImageError; it tests the size before reading and the content afterwards, so a large data file
 * named by mistake is never loaded. The others work on their arguments alone. Latin1Of tries
 * DecodeUtf8 and falls back to single bytes, and ResolveDataFile composes a path without looking
 * whether the file exists.
 */
#include "system/devices/drive/SheetText.h"

#include "system/devices/drive/ImageError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace drive {
namespace {

constexpr std::uintmax_t kLargestSheet = 1 << 20;  // far above any real sheet

}  // namespace

std::string ReadSheetText(const std::filesystem::path& sheet) {
    const std::string name = sheet.string();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(sheet, error);
    if (error) {
        throw ImageError(ImageErrorCategory::CannotOpen, name, 0, "cannot open the sheet: " + error.message());
    }
    if (size > kLargestSheet) {
        throw ImageError(ImageErrorCategory::Syntax, name, 0,
                         "is " + std::to_string(size) + " bytes, too large for a sheet; did you name the data file?");
    }
    std::ifstream stream(sheet, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // A stream that failed to open yields an empty string, which would otherwise pass for an empty
    // sheet.
    if (!stream.good() && !stream.eof()) {
        throw ImageError(ImageErrorCategory::CannotOpen, name, 0,
                         std::string("cannot read the sheet: ") + std::strerror(errno));
    }
    // Left in place, the three bytes would become part of the first word of the sheet.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const auto binary = std::find_if(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20, so
        // accented text would be taken for binary.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t';
    });
    if (binary != text.end()) {
        throw ImageError(ImageErrorCategory::Syntax, name, 0,
                         "holds binary data, not the text of a sheet; did you name the data file?",
                         binary - text.begin());
    }
    return text;
}

std::string ToUpper(std::string_view text) {
    std::string upper(text);
    // Changes only a to z, whatever the locale, so the bytes of multi-byte characters survive.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return upper;
}

namespace {

// The code points of well-formed UTF-8 text; none for anything else.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The leading one bits of the first byte tell the sequence length; 0 marks a byte that
        // cannot start one, such as a continuation byte.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || at + length > text.size()) return std::nullopt;
        // The mask keeps the payload bits of the first byte. For 0xC3 0xA9 that is 0xC3 & 0x1F =
        // 3, and (3 << 6) | 0x29 gives 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Each length has a least value it may carry, so overlong forms such as 0xC0 0x80 for 0
        // are refused.
        if (point < kShortest[length] || point > 0x10FFFF) return std::nullopt;
        points.push_back(point);
        at += length;
    }
    return points;
}

char Latin1Character(char32_t point) {
    if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return ' ';
    return point <= 0xFF ? char(point) : '?';
}

}  // namespace

std::string Latin1Of(std::string_view text) {
    std::string latin1;
    // A single malformed sequence makes the whole text count as ISO-8859-1, so the two readings
    // are never mixed within one string.
    if (const auto points = DecodeUtf8(text)) {
        for (char32_t point : *points) latin1 += Latin1Character(point);
    } else {
        for (char byte : text) latin1 += Latin1Character(static_cast<unsigned char>(byte));
    }
    return latin1;
}

bool IsAllDigits(std::string_view text) {
    // all_of is true for an empty range, so empty text needs its own test.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrcCode(std::string_view text) {
    return text.size() == 12 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::filesystem::path ResolveDataFile(const std::filesystem::path& sheet, std::string_view name) {
    std::string portable(name);
    std::replace(portable.begin(), portable.end(), '\\', '/');
    const std::filesystem::path file(portable);
    // Sheet /cd/a.cue with the name sub\b.bin gives /cd/sub/b.bin.
    return file.is_absolute() ? file : sheet.parent_path() / file;
}

}  // namespace drive
