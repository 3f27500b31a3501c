// Opens a disc image by its sheet: a CUE sheet (.cue) or a cdrdao TOC (.toc).
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <filesystem>

namespace drive {

// Throws ImageError for an unknown kind of sheet or an unusable image.
DiscImage LoadDiscImage(const std::filesystem::path& sheet);

}  // namespace drive
