/*
 * Fills the header for one SG_IO call and reads the outcome back from it. Failures are looked for
 * in layers, first the errno of the ioctl, then the host adapter's status, then the driver's, and
 * the first bad one decides. SCSI status, byte count and sense data are used only when all three
 * are clear. The header holds bare pointers, and the sense bytes are copied through one of them,
 * so the sense buffer must last until InterpretSgIoHeader returns.
 */
#include "system/devices/drive/SgIoTranslation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace drive {
namespace {

DeliveryOutcome FromErrno(int error) {
    switch (error) {
    case ENODEV:
    case ENXIO: return DeliveryOutcome::NoDevice;
    case ENOMEM:
    case EINVAL:
    case EOVERFLOW: return DeliveryOutcome::BadLength;
    case EFAULT: return DeliveryOutcome::BadAddress;
    case EPERM:
    case EACCES: return DeliveryOutcome::Refused;
    case ETIMEDOUT: return DeliveryOutcome::Timeout;
    default: return DeliveryOutcome::BusError;
    }
}

DeliveryOutcome FromHostStatus(unsigned short host) {
    switch (host) {
    case sgio::kHostOk: return DeliveryOutcome::Delivered;
    case sgio::kHostNoConnect:
    case sgio::kHostBadTarget: return DeliveryOutcome::NoDevice;
    case sgio::kHostBusBusy:
    case sgio::kHostTimeOut: return DeliveryOutcome::Timeout;
    case sgio::kHostAbort:
    case sgio::kHostReset: return DeliveryOutcome::Aborted;
    default: return DeliveryOutcome::BusError;
    }
}

DeliveryOutcome FromDriverStatus(unsigned short driver) {
    switch (driver & sgio::kDriverStatusMask) {
    case sgio::kDriverOk:
    // A driver that reports sense data has still delivered the command; the drive's own status
    // byte carries the error onwards.
    case sgio::kDriverSense: return DeliveryOutcome::Delivered;
    case sgio::kDriverTimeout: return DeliveryOutcome::Timeout;
    default: return DeliveryOutcome::BusError;
    }
}

}  // namespace

sg_io_hdr_t BuildSgIoHeader(const ScsiCommandView& command, std::span<std::uint8_t> sense,
                            std::chrono::milliseconds timeout) {
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    // An empty buffer overrides the view's direction, so no transfer is announced to the kernel.
    if (command.data.empty()) {
        header.dxfer_direction = SG_DXFER_NONE;
    } else {
        header.dxfer_direction = command.direction == DataDirection::FromDrive ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    }
    header.cmd_len = static_cast<unsigned char>(command.cdb.size());
    // The header's field is not const, hence the cast; the command block is only read through it.
    header.cmdp = const_cast<unsigned char*>(command.cdb.data());
    header.dxfer_len = static_cast<unsigned int>(command.data.size());
    header.dxferp = command.data.empty() ? nullptr : command.data.data();
    // The field is one byte wide: without the clamp a 256-byte buffer would be announced as 0.
    header.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(sense.size(), 255));
    header.sbp = sense.data();
    header.timeout = static_cast<unsigned int>(timeout.count());
    return header;
}

ScsiResult InterpretSgIoHeader(const sg_io_hdr_t& header, int ioctlError) {
    if (ioctlError != 0) return ScsiResult::Failed(FromErrno(ioctlError));
    DeliveryOutcome transport = FromHostStatus(header.host_status);
    if (transport == DeliveryOutcome::Delivered) transport = FromDriverStatus(header.driver_status);
    if (transport != DeliveryOutcome::Delivered) return ScsiResult::Failed(transport);
    ScsiResult result;
    result.status = header.status;
    // resid is the part not transferred: 65536 asked with 2048 left over means 63488 moved. A
    // negative resid counts as 0, and one above the length ends as 0 instead of wrapping round in
    // the unsigned result.
    const std::int64_t moved = std::int64_t(header.dxfer_len) - std::max(header.resid, 0);
    result.actual = std::uint32_t(std::max<std::int64_t>(moved, 0));
    // Takes the least of what was written, what the buffer holds and the 252 bytes of the result's
    // array, so the copy can overrun neither side.
    result.senseLength = std::uint16_t(std::min<std::size_t>({header.sb_len_wr, header.mx_sb_len, kMaxSenseBytes}));
    if (result.senseLength != 0) std::memcpy(result.sense.data(), header.sbp, result.senseLength);
    return result;
}

}  // namespace drive
