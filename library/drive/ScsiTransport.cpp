#include "drive/ScsiTransport.h"

#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"

#include <array>

namespace {

// The largest sense buffer any build asks for.
inline constexpr std::size_t kMaxSenseLength = 252;
static_assert(kProfile.senseLength <= kMaxSenseLength);

void FillCommandRecord(TunavoxBase* base, SCSICmd& record, UBYTE* command, UWORD commandLength, void* data,
                       ULONG dataLength, UBYTE flags, UBYTE* sense) {
    // The AmigaOS 4 build clears the whole record first; the MorphOS builds
    // set the fields one by one and leave the device's result fields alone.
    if (kProfile.clearsWholeScsiRecord) platform::ClearMem(base, &record, sizeof record);
    record.scsi_Data = static_cast<UWORD*>(data);
    record.scsi_Length = dataLength;
    record.scsi_Command = command;
    record.scsi_CmdLength = commandLength;
    record.scsi_Flags = flags;
    record.scsi_SenseData = sense;
    record.scsi_SenseLength = kProfile.senseLength;
    record.scsi_SenseActual = 0;
}

}  // namespace

LONG DoSCSICmd(TunavoxBase* base, IOStdReq* request, UBYTE* command, UWORD commandLength, void* data, ULONG dataLength,
               UBYTE flags) {
    if (request->io_Device == nullptr) return IOERR_OPENFAIL;

    SCSICmd record;                            // the device writes its result fields; nothing reads them
    std::array<UBYTE, kMaxSenseLength> sense;  // private to the call, never read
    FillCommandRecord(base, record, command, commandLength, data, dataLength, flags, sense.data());

    request->io_Command = HD_SCSICMD;
    request->io_Data = &record;
    request->io_Length = sizeof(SCSICmd);
    return static_cast<BYTE>(platform::DoIO(base, reinterpret_cast<IORequest*>(request)));
}
