// CUE sheets: FILE entries (BINARY raw sectors, WAVE audio), TRACK with
// AUDIO, MODE1/2352 or MODE2/2352, INDEX 00/01/..., PREGAP and POSTGAP
// (generated silence), FLAGS, CATALOG and ISRC. CD-TEXT lines are accepted
// and ignored. Data files are named relative to the sheet's folder.
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <filesystem>

namespace drive {

// Throws ImageError when the sheet or one of its files is unusable.
DiscImage LoadCueSheet(const std::filesystem::path& sheet);

}  // namespace drive
