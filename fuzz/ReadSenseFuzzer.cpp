// The library's reader of the sense data a drive returns with a failed read,
// on any bytes a device may deliver into the 20-byte sense buffer: it reads
// no byte past those delivered (the buffer is exactly that long), and it
// finds an INFORMATION field only in a fixed or descriptor format that marks
// it valid.
#include "drive/SenseData.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::size_t kSenseBuffer = 20;

bool MarksInformationValid(const UBYTE* sense, std::size_t length) {
    const UBYTE format = sense[0] & 0x7F;
    if (format == 0x70 || format == 0x71) return (sense[0] & 0x80) != 0 && length >= 7;
    return (format == 0x72 || format == 0x73) && length >= 8 + 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = std::min(size, kSenseBuffer);
    auto sense = std::make_unique<UBYTE[]>(length);
    std::copy(data, data + length, sense.get());
    ULONG information = 0xA5A5A5A5;
    const bool found = FindSenseInformation(sense.get(), ULONG(length), &information);
    if (found) FUZZ_EXPECT(MarksInformationValid(sense.get(), length));
    if (!found) FUZZ_EXPECT(information == 0xA5A5A5A5);
    return 0;
}
