// CD-Text files (.cdt), as burning programs write them beside a CUE sheet:
// the packs alone, the packs behind the 4-byte header of a READ TOC reply,
// or the packs and one trailing zero byte. The form follows from the size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace drive {

inline constexpr std::size_t kCdTextMaxPacks = 2048;

// The packs of the file, unchecked beyond their number; throws ImageError
// naming sheetName and line (the CDTEXTFILE line) when the file cannot be
// read or is none of the three forms.
std::vector<std::uint8_t> LoadCdTextFile(const std::filesystem::path& path, const std::string& sheetName, int line);

}  // namespace drive
