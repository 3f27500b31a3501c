// cdrdao's TOC files: TRACK with AUDIO or data modes, SILENCE, ZERO, FILE /
// AUDIOFILE, DATAFILE, PREGAP, START, INDEX, the copy and emphasis flags,
// CATALOG, ISRC and CD_TEXT blocks. Data files are named relative
// to the sheet's folder. Raw audio in a TOC is big-endian (cdrdao's own
// convention, unlike a CUE's BINARY) unless FILE says SWAP; WAVE files and
// the raw sectors of data tracks are read as stored.
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <filesystem>

namespace drive {

// Throws ImageError when the TOC or one of its files is unusable.
DiscImage LoadCdrdaoToc(const std::filesystem::path& toc);

}  // namespace drive
