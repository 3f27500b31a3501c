/* The records tunavox.library shares with application programs, and the
 * library's own result codes. Their layout is fixed to the byte; multi-byte
 * fields are in the host's byte order. Usable from C and C++ (in C++ the
 * names live in namespace tunavox). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TUNAVOX_BEGIN namespace tunavox {
#define TUNAVOX_END }
#define TUNAVOX_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define TUNAVOX_BEGIN
#define TUNAVOX_END
#define TUNAVOX_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

TUNAVOX_BEGIN

enum { kTocEntries = 100 }; /* 99 tracks and the lead-out */

#pragma pack(push, 1)
/* The disc's table of contents as CDReadTOC condenses it: entry i is track
 * i + 1 for i < TrackCount, entry TrackCount the lead-out. */
struct TocRecord {
    uint8_t TrackCount;
    uint8_t Reserved;
    uint8_t DataTrack[kTocEntries];
    uint32_t StartLBA[kTocEntries];
};

/* The drive's identity from INQUIRY; the text fields keep the drive's padding
 * and end in a zero byte. */
struct DriveInfoRecord {
    uint8_t DeviceType;
    uint8_t Reserved1;
    int16_t Removable;
    uint8_t AnsiVersion;
    char Vendor[9];
    char Product[17];
    char ProductRevision[5];
    uint8_t VendorSpecific[21];
    uint8_t Reserved2;
};

/* Six frame counts describing the play position in its track and on the disc. */
struct TitleTimeRecord {
    uint32_t TrackPosition;
    uint32_t TrackRemaining;
    uint32_t TrackLength;
    uint32_t DiscPosition;
    uint32_t DiscRemaining;
    uint32_t DiscLength;
};

/* One volume per byte, 0 (silent) to 255 (unchanged). */
struct VolumeRecord {
    uint8_t RightVolume;
    uint8_t LeftVolume;
    uint8_t Volume2;
    uint8_t Volume3;
};
#pragma pack(pop)

typedef struct TocRecord TocRecord;
typedef struct DriveInfoRecord DriveInfoRecord;
typedef struct TitleTimeRecord TitleTimeRecord;
typedef struct VolumeRecord VolumeRecord;

TUNAVOX_STATIC_ASSERT(sizeof(struct TocRecord) == 502);
TUNAVOX_STATIC_ASSERT(offsetof(struct TocRecord, StartLBA) == 102);
TUNAVOX_STATIC_ASSERT(sizeof(struct DriveInfoRecord) == 58);
TUNAVOX_STATIC_ASSERT(offsetof(struct DriveInfoRecord, Vendor) == 5);
TUNAVOX_STATIC_ASSERT(offsetof(struct DriveInfoRecord, Product) == 14);
TUNAVOX_STATIC_ASSERT(offsetof(struct DriveInfoRecord, ProductRevision) == 31);
TUNAVOX_STATIC_ASSERT(offsetof(struct DriveInfoRecord, VendorSpecific) == 36);
TUNAVOX_STATIC_ASSERT(sizeof(struct TitleTimeRecord) == 24);
TUNAVOX_STATIC_ASSERT(sizeof(struct VolumeRecord) == 4);

/* Results of the library's functions besides the drive's own io_Error codes. */
enum {
    kResultOk = 0,
    kResultOpenFail = -1,   /* IOERR_OPENFAIL: no device in the drive request, or no player */
    kResultBadAddress = -5, /* IOERR_BADADDRESS: tracks or frames outside the disc */
    kResultDiskChanged = 29 /* TDERR_DiskChanged: no table of contents */
};

TUNAVOX_END
