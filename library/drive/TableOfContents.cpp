#include "drive/TableOfContents.h"

#include "bytes/BigEndian.h"
#include "drive/ScsiTransport.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>

namespace {

// READ TOC/PMA/ATIP, format 0 (the formatted table of contents), addresses
// as LBA, from the first track on, up to 804 bytes: the header and 100
// descriptors.
inline constexpr std::size_t kHeaderBytes = 4;
inline constexpr std::size_t kDescriptorBytes = 8;
inline constexpr std::size_t kReplyBytes = kHeaderBytes + tunavox::kTocEntries * kDescriptorBytes;
static_assert(kReplyBytes == 804);

std::array<UBYTE, 10> ReadTocCommand() {
    return {0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, UBYTE(kReplyBytes >> 8), UBYTE(kReplyBytes & 0xFF), 0x00};
}

// The length field counts the bytes after itself: the two track-number bytes
// and the descriptors. Fewer than one whole descriptor means no table.
inline constexpr ULONG kMinimumTocLength = 2 + kDescriptorBytes;

// CONTROL bit 2 marks a data track.
inline constexpr UBYTE kControlDataTrack = 0x04;

void FillTocRecord(tunavox::TocRecord* toc, const UBYTE* reply, ULONG descriptorCount) {
    toc->TrackCount = UBYTE(descriptorCount - 1);
    for (ULONG i = 0; i < descriptorCount; ++i) {
        const UBYTE* descriptor = reply + kHeaderBytes + i * kDescriptorBytes;
        const UBYTE control = descriptor[1] & 0x0F;
        toc->DataTrack[i] = (control & kControlDataTrack) ? 1 : 0;
        toc->StartLBA[i] = LoadBigEndian32(descriptor + 4);
    }
}

}  // namespace

LONG CDReadTOC(TunavoxBase* base, tunavox::TocRecord* toc, IOStdReq* request) {
    std::array<UBYTE, 10> command = ReadTocCommand();
    std::array<UBYTE, kReplyBytes> reply;
    platform::ClearMem(base, reply.data(), reply.size());
    platform::ClearMem(base, toc, sizeof *toc);

    const LONG result =
        DoSCSICmd(base, request, command.data(), command.size(), reply.data(), reply.size(), kScsiReadWithSense);
    if (result != 0) return result;

    const ULONG length = LoadBigEndian16(reply.data());
    if (length < kMinimumTocLength) return TDERR_DiskChanged;
    // A reply announcing more descriptors than a disc can have (99 tracks and
    // the lead-out) is bounded to the entries the record holds.
    const ULONG descriptorCount = std::min<ULONG>((length - 2) / kDescriptorBytes, tunavox::kTocEntries);
    FillTocRecord(toc, reply.data(), descriptorCount);
    return 0;
}
