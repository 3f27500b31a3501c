// The records tunavox.library shares with application programs. Their layout
// is fixed to the byte; multi-byte fields are in the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunavox {

inline constexpr int kTocEntries = 100;   // 99 tracks and the lead-out

#pragma pack(push, 1)
// The disc's table of contents as CDReadTOC condenses it: entry i is track
// i + 1 for i < TrackCount, entry TrackCount the lead-out.
struct TocRecord {
    std::uint8_t TrackCount;
    std::uint8_t Reserved;
    std::uint8_t DataTrack[kTocEntries];
    std::uint32_t StartLBA[kTocEntries];
};

// The drive's identity from INQUIRY; the text fields keep the drive's padding
// and end in a zero byte.
struct DriveInfoRecord {
    std::uint8_t DeviceType;
    std::uint8_t Reserved1;
    std::int16_t Removable;
    std::uint8_t AnsiVersion;
    char Vendor[9];
    char Product[17];
    char ProductRevision[5];
    std::uint8_t VendorSpecific[21];
    std::uint8_t Reserved2;
};

// Six frame counts describing the play position in its track and on the disc.
struct TitleTimeRecord {
    std::uint32_t TrackPosition;
    std::uint32_t TrackRemaining;
    std::uint32_t TrackLength;
    std::uint32_t DiscPosition;
    std::uint32_t DiscRemaining;
    std::uint32_t DiscLength;
};

// One volume per byte, 0 (silent) to 255 (unchanged).
struct VolumeRecord {
    std::uint8_t RightVolume;
    std::uint8_t LeftVolume;
    std::uint8_t Volume2;
    std::uint8_t Volume3;
};
#pragma pack(pop)

static_assert(sizeof(TocRecord) == 502);
static_assert(offsetof(TocRecord, StartLBA) == 102);
static_assert(sizeof(DriveInfoRecord) == 58);
static_assert(offsetof(DriveInfoRecord, Vendor) == 5);
static_assert(offsetof(DriveInfoRecord, Product) == 14);
static_assert(offsetof(DriveInfoRecord, ProductRevision) == 31);
static_assert(offsetof(DriveInfoRecord, VendorSpecific) == 36);
static_assert(sizeof(TitleTimeRecord) == 24);
static_assert(sizeof(VolumeRecord) == 4);

// Results of the library's functions besides the drive's own io_Error codes.
inline constexpr int kResultOk = 0;
inline constexpr int kResultOpenFail = -1;       // IOERR_OPENFAIL
inline constexpr int kResultBadAddress = -5;     // IOERR_BADADDRESS
inline constexpr int kResultDiskChanged = 29;    // TDERR_DiskChanged

}  // namespace tunavox
