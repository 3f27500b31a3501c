// CDReadTOC on any READ TOC reply a drive may send: the record is either
// all zero with TDERR_DiskChanged, or a table of at most 99 tracks and the
// lead-out with nothing written past it.
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScriptedDriveSession.h"

#include <algorithm>
#include <cstring>

namespace {

using tunavox::Slot;

bool AllZero(const void* bytes, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    return std::all_of(first, first + size, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScriptedDriveSession session;
    session.AnswerNextWith(data, size);
    tunavox::TocRecord toc;
    std::memset(&toc, 0xA5, sizeof toc);
    const LONG result = session.Door().Call<Slot::CDReadTOC>(&toc, session.Request());
    FUZZ_EXPECT(result == 0 || result == tunavox::kResultDiskChanged);
    if (result != 0) {
        FUZZ_EXPECT(AllZero(&toc, sizeof toc));
        return 0;
    }
    FUZZ_EXPECT(toc.TrackCount < tunavox::kTocEntries);
    FUZZ_EXPECT(toc.Reserved == 0);
    for (int i = 0; i < tunavox::kTocEntries; ++i) {
        FUZZ_EXPECT(toc.DataTrack[i] <= 1);
        if (i > toc.TrackCount) FUZZ_EXPECT(toc.DataTrack[i] == 0 && toc.StartLBA[i] == 0);
    }
    return 0;
}
