// Reading the text of a CUE or TOC sheet, shared by both parsers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace drive {

// The sheet's text without a UTF-8 byte-order mark. Throws ImageError when the
// file cannot be read or holds binary data rather than text.
std::string ReadSheetText(const std::filesystem::path& sheet);

std::string ToUpper(std::string_view text);

// A sheet's text in ISO-8859-1, the character set of CD-Text: UTF-8 is
// converted, characters beyond ISO-8859-1 becoming '?'; text that is not
// UTF-8 is taken as ISO-8859-1 already. Control characters become blanks.
std::string Latin1Of(std::string_view text);
bool IsAllDigits(std::string_view text);
// An ISRC as both sheets write it: 12 letters and digits, no dashes.
bool IsIsrcCode(std::string_view text);

// A data file named on a sheet line: relative names start at the sheet's
// folder; backslashes of sheets written on other systems become slashes.
std::filesystem::path ResolveDataFile(const std::filesystem::path& sheet, std::string_view name);

}  // namespace drive
