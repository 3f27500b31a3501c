/*
 * Turns an incoming request into a view that a back-end can execute, and the back-end's result
 * into the record's fields and an error code. ViewScsiCommand comes first and sets the record
 * pointer that CompleteScsiCommand later writes through. The view borrows the caller's memory, so
 * record and buffers must stay alive between the two calls. Both return the error code and leave
 * storing it to the caller.
 */
#include "system/devices/drive/ScsiRequest.h"

#include <algorithm>
#include <cstring>

namespace drive {
namespace {

constexpr UBYTE kStatusConditionMet = 0x04;

}  // namespace

// Nothing answered or the wait ran out: selection timeout. Trouble on the way:
// a phase error. Refusals by the host read as the request's own fault.
BYTE TransportError(DeliveryOutcome transport) {
    switch (transport) {
    case DeliveryOutcome::Delivered: return 0;
    case DeliveryOutcome::NoDevice: return HFERR_SelTimeout;
    case DeliveryOutcome::Timeout: return HFERR_SelTimeout;
    case DeliveryOutcome::Aborted: return IOERR_ABORTED;
    case DeliveryOutcome::BusError: return HFERR_Phase;
    case DeliveryOutcome::BadLength: return IOERR_BADLENGTH;
    case DeliveryOutcome::BadAddress: return IOERR_BADADDRESS;
    case DeliveryOutcome::Refused: return IOERR_NOCMD;
    }
    return HFERR_Phase;
}

BYTE ViewScsiCommand(IOStdReq* request, ScsiCommandView& view) {
    if (request->io_Length < sizeof(SCSICmd)) return IOERR_BADLENGTH;
    auto* record = static_cast<SCSICmd*>(request->io_Data);
    if (record == nullptr || record->scsi_Command == nullptr || record->scsi_CmdLength == 0) return IOERR_BADADDRESS;
    // A null buffer is accepted when the length is 0, as for a command that moves no data. The
    // view is filled only after this last check, so a failure leaves it untouched.
    if (record->scsi_Data == nullptr && record->scsi_Length != 0) return IOERR_BADADDRESS;
    view.record = record;
    view.cdb = std::span<const std::uint8_t>(record->scsi_Command, record->scsi_CmdLength);
    view.data = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(record->scsi_Data), record->scsi_Length);
    view.direction = (record->scsi_Flags & SCSIF_READ) != 0 ? DataDirection::FromDrive : DataDirection::ToDrive;
    return 0;
}

BYTE CompleteScsiCommand(IOStdReq* request, const ScsiCommandView& view, const ScsiResult& result) {
    SCSICmd* record = view.record;
    // A back-end that reports 4096 bytes for a 2048-byte buffer is passed on as 2048.
    const ULONG actual = std::min<ULONG>(result.actual, record->scsi_Length);
    record->scsi_Actual = actual;
    record->scsi_SenseActual = 0;
    request->io_Actual = actual;
    if (result.transport != DeliveryOutcome::Delivered) {
        record->scsi_CmdActual = 0;
        record->scsi_Status = 0;
        return TransportError(result.transport);
    }
    record->scsi_CmdActual = record->scsi_CmdLength;
    record->scsi_Status = result.status;
    const bool autosense = (record->scsi_Flags & SCSIF_AUTOSENSE) != 0;
    if (result.status == SCSI_STATUS_CHECK_CONDITION && autosense && record->scsi_SenseData != nullptr) {
        // The smaller length bounds the copy: 18 sense bytes for an 8-byte buffer store 8, and
        // scsi_SenseActual says 8.
        const UWORD count = std::min<UWORD>(result.senseLength, record->scsi_SenseLength);
        std::memcpy(record->scsi_SenseData, result.sense.data(), count);
        record->scsi_SenseActual = count;
    }
    // CONDITION MET is a success as well; PRE-FETCH, for one, answers with it.
    const bool good = result.status == SCSI_STATUS_GOOD || result.status == kStatusConditionMet;
    return good ? 0 : HFERR_BadStatus;
}

}  // namespace drive
