// AccurateRip's reply reader on any bytes, for the disc of the one-track
// recorded reply: it gives records or a reason, every record holds the
// disc's one entry and exactly fills its bytes, and a verdict on them is
// one of the three.
#include "fuzz/FuzzCheck.h"
#include "tools/tunavox/AccurateRipReply.h"

#include <string_view>

namespace {

using namespace tunavox::tool;

const AccurateRipId kDisc{1, 0x000441fd, 0x000883fb, 0x020e8801};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto read = ReadAccurateRipReply(body, kDisc);
    if (const auto* records = std::get_if<std::vector<AccurateRipRecord>>(&read)) {
        FUZZ_EXPECT(!records->empty());
        FUZZ_EXPECT(records->size() * (kAccurateRipHeaderBytes + kAccurateRipEntryBytes) == size);
        for (const AccurateRipRecord& record : *records) FUZZ_EXPECT(record.entries.size() == kDisc.audioTracks);
        const TrackChecksums sums{records->front().entries[0].crc, 0, 0, 0, 0};
        const TrackVerdict verdict = MatchTrack(*records, 0, sums);
        FUZZ_EXPECT(verdict.kind != TrackVerdict::Kind::Accurate || verdict.confidence > 0);
        FUZZ_EXPECT(!DescribeVerdict(verdict).empty());
    } else {
        FUZZ_EXPECT(!std::get<std::string>(read).empty());
    }
    return 0;
}
