// The WAVE reader: the fuzzed bytes are the whole file. A layout it accepts
// lies inside the file.
#include "fuzz/FuzzCheck.h"
#include "fuzz/PrivateFolder.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::PrivateFolder folder;
    const auto path = folder.Write("audio.wav", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const drive::ImageFile file(path, "audio.wav", 0);
        const drive::WaveData wave = drive::ReadWaveLayout(file);
        FUZZ_EXPECT(wave.offset >= 12 && wave.offset <= size);
        FUZZ_EXPECT(wave.bytes <= size - wave.offset);
    } catch (const drive::ImageError& error) {
        FUZZ_EXPECT(!error.Detail().empty());
    }
    return 0;
}
