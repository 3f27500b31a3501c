/* The public records compiled as C: the sizes and offsets a C program sees. */
#include "tunavox/Records.h"

size_t tunavox_c_layout(int which) {
    switch (which) {
    case 0: return sizeof(TocRecord);
    case 1: return offsetof(TocRecord, StartLBA);
    case 2: return sizeof(DriveInfoRecord);
    case 3: return offsetof(DriveInfoRecord, ProductRevision);
    case 4: return sizeof(TitleTimeRecord);
    case 5: return offsetof(TitleTimeRecord, DiscLength);
    case 6: return sizeof(VolumeRecord);
    case 7: return offsetof(VolumeRecord, LeftVolume);
    case 8: return (size_t)(kResultBadAddress + 100);
    default: return 0;
    }
}
