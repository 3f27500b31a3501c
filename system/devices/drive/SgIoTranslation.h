// Between a SCSI command and Linux's sg_io_hdr: the header the host drive
// hands the kernel, and what the finished header says about the command.
#pragma once

#include "system/devices/drive/ScsiRequest.h"
#include "system/devices/drive/ScsiResult.h"

#include <scsi/sg.h>

#include <chrono>
#include <span>

namespace drive {

// Host adapter and driver codes of sg_io_hdr (the kernel's DID_* and
// DRIVER_* values; user-space headers do not carry them).
namespace sgio {
inline constexpr unsigned short kHostOk = 0x00;
inline constexpr unsigned short kHostNoConnect = 0x01;
inline constexpr unsigned short kHostBusBusy = 0x02;
inline constexpr unsigned short kHostTimeOut = 0x03;
inline constexpr unsigned short kHostBadTarget = 0x04;
inline constexpr unsigned short kHostAbort = 0x05;
inline constexpr unsigned short kHostReset = 0x08;
inline constexpr unsigned short kDriverStatusMask = 0x0F;
inline constexpr unsigned short kDriverOk = 0x00;
inline constexpr unsigned short kDriverTimeout = 0x06;
inline constexpr unsigned short kDriverSense = 0x08;
inline constexpr std::size_t kLongestCommand = 16;
}  // namespace sgio

// The header for command, with sense as the buffer for sense data. The
// command block and buffers stay the caller's and must outlive the ioctl.
sg_io_hdr_t BuildSgIoHeader(const ScsiCommandView& command, std::span<std::uint8_t> sense,
                            std::chrono::milliseconds timeout);

// The outcome of a finished SG_IO: ioctlError is the errno of a refused
// ioctl, 0 when the kernel ran the command.
ScsiResult InterpretSgIoHeader(const sg_io_hdr_t& header, int ioctlError);

}  // namespace drive
