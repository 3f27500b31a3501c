// A request opened on a drive device, for tests that go through OpenDevice
// and DoIO as the library does. Owns its reply port (of the creating task),
// the request, and one SCSICmd with its sense buffer.
#pragma once

#include "system/devices/Scsi.h"
#include "system/devices/Trackdisk.h"
#include "system/exec/Io.h"

#include <array>
#include <cstdint>
#include <vector>

namespace drivetest {

class DeviceRequest {
public:
    DeviceRequest()
        : port_(exec::CreateMsgPort()),
          request_(reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq)))) {}
    ~DeviceRequest() {
        exec::CloseDevice(Io());
        exec::DeleteIORequest(Io());
        exec::DeleteMsgPort(port_);
    }
    DeviceRequest(const DeviceRequest&) = delete;
    DeviceRequest& operator=(const DeviceRequest&) = delete;

    BYTE Open(CONST_STRPTR device, ULONG unit) { return exec::OpenDevice(device, unit, Io(), 0); }

    // Fills the SCSICmd as the library does and points the request at it.
    void PrepareScsi(const std::vector<UBYTE>& cdb, std::vector<std::uint8_t>& data,
                     UBYTE flags = SCSIF_READ | SCSIF_AUTOSENSE) {
        cdb_ = cdb;
        sense.fill(0);
        command = SCSICmd{};
        command.scsi_Data = reinterpret_cast<UWORD*>(data.data());
        command.scsi_Length = ULONG(data.size());
        command.scsi_Command = cdb_.data();
        command.scsi_CmdLength = UWORD(cdb_.size());
        command.scsi_Flags = flags;
        command.scsi_SenseData = sense.data();
        command.scsi_SenseLength = 20;
        request_->io_Command = HD_SCSICMD;
        request_->io_Data = &command;
        request_->io_Length = sizeof(SCSICmd);
    }

    BYTE Scsi(const std::vector<UBYTE>& cdb, std::vector<std::uint8_t>& data,
              UBYTE flags = SCSIF_READ | SCSIF_AUTOSENSE) {
        PrepareScsi(cdb, data, flags);
        return exec::DoIO(Io());
    }

    BYTE Command(UWORD code, ULONG length = 0) {
        request_->io_Command = code;
        request_->io_Length = length;
        return exec::DoIO(Io());
    }

    IORequest* Io() { return reinterpret_cast<IORequest*>(request_); }
    IOStdReq* Std() { return request_; }

    SCSICmd command{};
    std::array<UBYTE, 20> sense{};

private:
    MsgPort* port_;
    IOStdReq* request_;
    std::vector<UBYTE> cdb_;
};

}  // namespace drivetest
