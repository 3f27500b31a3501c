// sgio.device: the host's real CD drives through Linux SG_IO. Unit N is the
// device file /dev/srN, opened with the unit's first open and closed with its
// last. HD_SCSICMD passes the command block to the drive with the sense data
// and a timeout, a read larger than the host takes at once in pieces, and
// sends it again when the drive reports a passing condition (HostCommand.h);
// TD_EJECT unlocks the tray and sends START STOP UNIT. Requests to a unit are
// served one at a time, in the order sent.
#pragma once

#include "system/devices/drive/ScsiTarget.h"
#include "system/devices/drive/SgIoTransport.h"
#include "system/exec/QueuedDeviceDriver.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace drive {

struct SgIoOptions {
    std::chrono::milliseconds commandTimeout{30000};
    std::chrono::milliseconds trayTimeout{60000};       // START STOP UNIT: the tray moves, the disc spins up
    std::chrono::milliseconds becomingReadyPause{500};  // between retries while a disc spins up
    std::string devicePrefix = "/dev/sr";               // unit N opens devicePrefix + N
};

class DriveSgIo final : public exec::QueuedDeviceDriver {
public:
    static constexpr CONST_STRPTR kName = "sgio.device";
    using TransportFactory = std::function<std::unique_ptr<SgIoTransport>()>;

    DriveSgIo();  // through LinuxSgIoTransport
    explicit DriveSgIo(TransportFactory factory, SgIoOptions options = {});
    ~DriveSgIo() override;

    // Why the last OpenDevice failed, for tools to show; empty if none did.
    std::string LastOpenFailure() const;

protected:
    BYTE OpenUnit(ULONG unitNumber, ULONG flags) override;
    void CloseUnit(ULONG unitNumber) override;
    void Perform(IORequest* request) override;
    void AbortPerform(IORequest* request) override;

private:
    class HostUnit;

    TransportFactory factory_;
    SgIoOptions options_;
    mutable std::mutex mutex_;
    std::map<ULONG, std::unique_ptr<HostUnit>> units_;
    std::map<IORequest*, std::stop_source> performing_;
    std::string lastOpenFailure_;
};

// The system's sgio.device: made and added under its name on the first call,
// and kept for the rest of the process.
DriveSgIo& SystemSgIoDrive();

}  // namespace drive
