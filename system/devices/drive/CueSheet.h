// CUE sheets: FILE entries (BINARY raw sectors, WAVE audio), TRACK with
// AUDIO, MODE1/2352 or MODE2/2352, INDEX 00/01/..., PREGAP and POSTGAP
// (generated silence), FLAGS, CATALOG, ISRC, the CD-Text lines (TITLE,
// PERFORMER, SONGWRITER, COMPOSER, ARRANGER, MESSAGE) and CDTEXTFILE. Data
// files are named relative to the sheet's folder.
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <filesystem>

namespace drive {

// Throws ImageError when the sheet or one of its files is unusable.
DiscImage LoadCueSheet(const std::filesystem::path& sheet);

}  // namespace drive
