// Where the samples of a WAVE file lie. The image drive plays WAVE files of
// CD audio only: PCM, two channels, 16 bits, 44100 Hz.
#pragma once

#include "system/devices/drive/ImageFile.h"

#include <cstdint>
#include <string>

namespace drive {

struct WaveData {
    std::uint64_t offset = 0;  // of the first sample byte
    std::uint64_t bytes = 0;   // of sample data
};

// Reads the RIFF header of file; throws ImageError (BadAudioFile, Truncated)
// naming the file and the byte offset at fault.
WaveData ReadWaveLayout(const ImageFile& file);

// The same for a WAVE file that a sheet names: errors point at the sheet's
// line and name the file and byte within it.
WaveData ReadWaveLayout(const ImageFile& file, const std::string& sheetName, int line);

}  // namespace drive
