#include "drive/DriveInquiry.h"

#include "drive/ScsiTransport.h"
#include "platform/Platform.h"

#include <array>

namespace {

// INQUIRY, standard data, 56 bytes: the 36 standard bytes and the 20
// vendor-specific bytes after them.
inline constexpr std::size_t kInquiryBytes = 56;

std::array<UBYTE, 6> InquiryCommand() { return {0x12, 0x00, 0x00, 0x00, UBYTE(kInquiryBytes), 0x00}; }

void FillDriveInfo(TunavoxBase* base, tunavox::DriveInfoRecord* info, const UBYTE* reply) {
    info->DeviceType = reply[0] & 0x1F;  // the qualifier bits are dropped
    info->Removable = (reply[1] & 0x80) ? 1 : 0;
    info->AnsiVersion = reply[2] & 0x07;
    // Copied as the drive sent them, padding included; each field keeps the
    // zero byte after it from the clearing.
    platform::CopyMem(base, reply + 8, info->Vendor, 8);
    platform::CopyMem(base, reply + 16, info->Product, 16);
    platform::CopyMem(base, reply + 32, info->ProductRevision, 4);
    platform::CopyMem(base, reply + 36, info->VendorSpecific, 20);
}

}  // namespace

LONG CDInfo(TunavoxBase* base, tunavox::DriveInfoRecord* info, IOStdReq* request) {
    std::array<UBYTE, 6> command = InquiryCommand();
    std::array<UBYTE, kInquiryBytes> reply;
    platform::ClearMem(base, reply.data(), reply.size());
    platform::ClearMem(base, info, sizeof *info);

    const LONG result =
        DoSCSICmd(base, request, command.data(), command.size(), reply.data(), reply.size(), kScsiReadWithSense);
    if (result != 0) return result;
    FillDriveInfo(base, info, reply.data());
    return 0;
}

LONG CDEject(TunavoxBase* base, IOStdReq* request) {
    // Like the SCSI commands, a request without a device is refused rather
    // than handed to a device that does not exist.
    if (request->io_Device == nullptr) return IOERR_OPENFAIL;
    request->io_Command = TD_EJECT;
    request->io_Length = 1;
    return static_cast<BYTE>(platform::DoIO(base, reinterpret_cast<IORequest*>(request)));
}
