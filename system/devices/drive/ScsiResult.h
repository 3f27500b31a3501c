// The outcome of one SCSI command as a drive back-end reports it: whether it
// reached the drive, the drive's status byte, the bytes moved and the sense
// data. ScsiRequest.h turns it into the fields of the caller's SCSICmd and
// io_Error.
#pragma once

#include "system/devices/Scsi.h"
#include "system/devices/drive/MmcCommands.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace drive {

// Whether a command reached the drive, or how it failed on the way there
// before the drive could give a status.
enum class DeliveryOutcome : std::uint8_t {
    Delivered,   // the drive answered; status and sense tell the rest
    NoDevice,    // nothing answered at that address
    Timeout,     // the command did not finish in time
    Aborted,     // cut off by AbortIO or a reset
    BusError,    // the transfer broke down on the way
    BadLength,   // the host refused the transfer's size
    BadAddress,  // the host refused the buffer
    Refused,     // the host does not let this command through
};

inline constexpr std::size_t kMaxSenseBytes = 252;

struct ScsiResult {
    DeliveryOutcome transport = DeliveryOutcome::Delivered;
    std::uint8_t status = SCSI_STATUS_GOOD;
    std::uint32_t actual = 0;  // data bytes moved
    std::array<std::uint8_t, kMaxSenseBytes> sense{};
    std::uint16_t senseLength = 0;

    static ScsiResult Good(std::uint32_t actual) {
        ScsiResult result;
        result.actual = actual;
        return result;
    }

    // CHECK CONDITION with fixed-format sense data.
    static ScsiResult CheckCondition(mmc::SenseKey key, mmc::SenseCode code, std::uint32_t actual = 0) {
        ScsiResult result;
        result.status = SCSI_STATUS_CHECK_CONDITION;
        result.actual = actual;
        mmc::FixedSenseData data{};
        data.responseCode = mmc::kSenseCurrentFixed;
        data.senseKey = std::uint8_t(key);
        data.additionalLength = sizeof data - 8;
        data.additionalSenseCode = code.code;
        data.additionalSenseQualifier = code.qualifier;
        std::memcpy(result.sense.data(), &data, sizeof data);
        result.senseLength = sizeof data;
        return result;
    }

    static ScsiResult Failed(DeliveryOutcome transport) {
        ScsiResult result;
        result.transport = transport;
        return result;
    }

    mmc::SenseKey Key() const { return mmc::SenseKey(sense[2] & mmc::kSenseKeyMask); }
    std::uint8_t AdditionalSenseCode() const { return sense[12]; }
    std::uint8_t AdditionalSenseQualifier() const { return sense[13]; }
};

}  // namespace drive
