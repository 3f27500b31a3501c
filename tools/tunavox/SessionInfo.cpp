/*
 * Asks a drive where its disc's last session starts. ReadLastSessionStart sends the SCSI command
 * and passes the bytes that arrived to LastSessionStart, which decodes them without touching the
 * drive.
 */
#include "tools/tunavox/SessionInfo.h"

#include "system/devices/Scsi.h"
#include "system/exec/Io.h"

#include <array>

namespace tunavox::tool {
namespace {

constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kFormatSessions = 1;
constexpr std::size_t kReplySize = 12;  // header and one track descriptor

// Widened before shifting, so a high first byte cannot overflow an int; the bytes 00 04 93 E0 give
// 300000.
std::uint32_t BigEndian32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

}  // namespace

std::optional<std::uint32_t> LastSessionStart(std::span<const std::uint8_t> reply) {
    if (reply.size() < kReplySize) return std::nullopt;
    const unsigned dataLength = unsigned(reply[0]) << 8 | reply[1];
    const std::uint8_t firstSession = reply[2];
    const std::uint8_t lastSession = reply[3];
    // The length field does not count its own two bytes, so a full 12-byte reply says at least 10.
    // Equal session numbers mean a single session, which has no later start to report.
    if (dataLength < kReplySize - 2 || lastSession <= firstSession) return std::nullopt;
    return BigEndian32(&reply[8]);
}

std::optional<std::uint32_t> ReadLastSessionStart(IOStdReq* request) {
    // READ TOC/PMA/ATIP: addresses as LBA, format 1, allocation length 12.
    std::array<UBYTE, 10> command{kReadToc, 0, kFormatSessions, 0, 0, 0, 0, 0, kReplySize, 0};
    std::array<std::uint8_t, kReplySize> reply{};
    std::array<UBYTE, 20> sense{};
    SCSICmd scsi{};
    scsi.scsi_Data = reinterpret_cast<UWORD*>(reply.data());
    scsi.scsi_Length = ULONG(reply.size());
    scsi.scsi_Command = command.data();
    scsi.scsi_CmdLength = UWORD(command.size());
    scsi.scsi_Flags = SCSIF_READ | SCSIF_AUTOSENSE;
    scsi.scsi_SenseData = sense.data();
    scsi.scsi_SenseLength = UWORD(sense.size());
    request->io_Command = HD_SCSICMD;
    // The request points at locals of this function, which works because DoIO returns only when
    // the command is done.
    request->io_Data = &scsi;
    request->io_Length = sizeof scsi;
    if (exec::DoIO(reinterpret_cast<IORequest*>(request)) != 0) return std::nullopt;
    // Only the bytes the drive really sent are decoded, so a short reply gives none instead of an
    // address made of the buffer's zeros.
    return LastSessionStart(std::span(reply).first(std::min<std::size_t>(scsi.scsi_Actual, reply.size())));
}

}  // namespace tunavox::tool
