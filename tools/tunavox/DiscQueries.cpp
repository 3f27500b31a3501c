#include "tools/tunavox/DiscQueries.h"

#include "system/devices/Scsi.h"
#include "system/exec/Io.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tunavox::tool {
namespace {

constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kFormatTracks = 0;
constexpr std::uint8_t kFormatSessions = 1;
constexpr std::size_t kTocHeaderSize = 4;
constexpr std::size_t kSessionReplySize = 12;  // header and one track descriptor

constexpr std::uint8_t kReadCd = 0xBE;
constexpr std::uint8_t kSectorTypeCdda = 0x04;
constexpr std::uint8_t kUserDataOnly = 0x10;
constexpr std::uint32_t kFrameBytes = 2352;
// A data track's pregap is 150 frames; the audio before it ends no earlier.
constexpr std::uint32_t kDataPregapFrames = 150;

// Sense reply formats, with the VALID bit of the INFORMATION field.
constexpr std::uint8_t kResponseCodeMask = 0x7F;
constexpr std::uint8_t kFixedCurrent = 0x70;
constexpr std::uint8_t kFixedDeferred = 0x71;
constexpr std::uint8_t kDescriptorCurrent = 0x72;
constexpr std::uint8_t kDescriptorDeferred = 0x73;
constexpr std::uint8_t kValid = 0x80;
constexpr std::size_t kFixedInformationEnd = 7;  // bytes 3 to 6
constexpr std::size_t kDescriptorsStart = 8;
constexpr std::uint8_t kInformationDescriptor = 0x00;
constexpr std::size_t kInformationDescriptorSize = 12;  // type, length, VALID, reserved, 8 bytes

std::uint32_t BigEndian32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint64_t BigEndian64(const std::uint8_t* at) { return std::uint64_t(BigEndian32(at)) << 32 | BigEndian32(at + 4); }

// One SCSI command through the drive request; the reply and sense bytes
// the drive delivered.
struct ScsiOutcome {
    BYTE error = 0;
    std::size_t replyBytes = 0;
    std::array<std::uint8_t, 252> sense{};
    std::size_t senseBytes = 0;
};

ScsiOutcome SendCommand(IOStdReq* request, std::span<UBYTE> command, std::span<std::uint8_t> reply) {
    ScsiOutcome outcome;
    SCSICmd scsi{};
    scsi.scsi_Data = reinterpret_cast<UWORD*>(reply.data());
    scsi.scsi_Length = ULONG(reply.size());
    scsi.scsi_Command = command.data();
    scsi.scsi_CmdLength = UWORD(command.size());
    scsi.scsi_Flags = SCSIF_READ | SCSIF_AUTOSENSE;
    scsi.scsi_SenseData = outcome.sense.data();
    scsi.scsi_SenseLength = UWORD(outcome.sense.size());
    request->io_Command = HD_SCSICMD;
    request->io_Data = &scsi;
    request->io_Length = sizeof scsi;
    outcome.error = exec::DoIO(reinterpret_cast<IORequest*>(request));
    outcome.replyBytes = std::min<std::size_t>(scsi.scsi_Actual, reply.size());
    outcome.senseBytes = std::min<std::size_t>(scsi.scsi_SenseActual, outcome.sense.size());
    return outcome;
}

std::vector<std::uint8_t> ReadTocReply(IOStdReq* request, std::uint8_t format, std::size_t size) {
    // READ TOC/PMA/ATIP: addresses as LBA, the allocation length in bytes 7 and 8.
    std::array<UBYTE, 10> command{kReadToc, 0, format, 0, 0, 0, 0, 0, UBYTE(size), 0};
    std::vector<std::uint8_t> reply(size);
    const ScsiOutcome outcome = SendCommand(request, command, reply);
    if (outcome.error != 0) return {};
    reply.resize(outcome.replyBytes);
    return reply;
}

std::optional<std::uint32_t> InformationOfDescriptors(std::span<const std::uint8_t> sense) {
    for (std::size_t at = kDescriptorsStart; at + 2 <= sense.size(); at += 2 + sense[at + 1]) {
        if (sense[at] != kInformationDescriptor) continue;
        if (at + kInformationDescriptorSize > sense.size() || !(sense[at + 2] & kValid)) return std::nullopt;
        const std::uint64_t information = BigEndian64(&sense[at + 4]);
        if (information > UINT32_MAX) return std::nullopt;
        return std::uint32_t(information);
    }
    return std::nullopt;
}

// The frames before the data track that follows `track`, as the drive reads them.
std::uint32_t ProbeStart(const TocRecord& toc, unsigned track) {
    const std::uint32_t start = toc.StartLBA[track - 1];
    const std::uint32_t dataStart = toc.StartLBA[track];
    return dataStart - start > kDataPregapFrames ? dataStart - kDataPregapFrames : start;
}

bool AudioBeforeDataInOneSession(const DiscLayout& disc, unsigned track) {
    const TocRecord& toc = disc.toc;
    if (track >= toc.TrackCount || toc.DataTrack[track - 1] || !toc.DataTrack[track]) return false;
    return !disc.lastSessionStart || toc.StartLBA[track] != *disc.lastSessionStart;
}

}  // namespace

std::optional<std::uint32_t> LastSessionStart(std::span<const std::uint8_t> reply) {
    if (reply.size() < kSessionReplySize) return std::nullopt;
    const unsigned dataLength = unsigned(reply[0]) << 8 | reply[1];
    const std::uint8_t firstSession = reply[2];
    const std::uint8_t lastSession = reply[3];
    if (dataLength < kSessionReplySize - 2 || lastSession <= firstSession) return std::nullopt;
    return BigEndian32(&reply[8]);
}

std::optional<unsigned> FirstTrackNumber(std::span<const std::uint8_t> reply) {
    if (reply.size() < kTocHeaderSize) return std::nullopt;
    const unsigned first = reply[2];
    if (first < 1 || first > 99) return std::nullopt;
    return first;
}

std::optional<std::uint32_t> SenseInformation(std::span<const std::uint8_t> sense) {
    if (sense.empty()) return std::nullopt;
    const std::uint8_t code = sense[0] & kResponseCodeMask;
    if (code == kFixedCurrent || code == kFixedDeferred) {
        if (sense.size() < kFixedInformationEnd || !(sense[0] & kValid)) return std::nullopt;
        return BigEndian32(&sense[3]);
    }
    if (code == kDescriptorCurrent || code == kDescriptorDeferred) return InformationOfDescriptors(sense);
    return std::nullopt;
}

std::uint32_t ReadAudioEnd(IOStdReq* request, const TocRecord& toc, unsigned track) {
    const std::uint32_t start = ProbeStart(toc, track);
    const std::uint32_t dataStart = toc.StartLBA[track];
    const std::uint32_t frames = dataStart - start;
    // READ CD: CD-DA expected, user data only, the transfer length in frames.
    std::array<UBYTE, 12> command{kReadCd,
                                  kSectorTypeCdda,
                                  UBYTE(start >> 24),
                                  UBYTE(start >> 16),
                                  UBYTE(start >> 8),
                                  UBYTE(start),
                                  0,
                                  UBYTE(frames >> 8),
                                  UBYTE(frames),
                                  kUserDataOnly,
                                  0,
                                  0};
    std::vector<std::uint8_t> audio(std::size_t(frames) * kFrameBytes);
    const ScsiOutcome outcome = SendCommand(request, command, audio);
    if (outcome.error == 0) return dataStart;
    const auto refused = SenseInformation(std::span(outcome.sense).first(outcome.senseBytes));
    if (refused && start <= *refused && *refused < dataStart) return *refused;
    return start;
}

void CompleteLayout(IOStdReq* request, DiscLayout& disc) {
    disc.lastSessionStart = LastSessionStart(ReadTocReply(request, kFormatSessions, kSessionReplySize));
    disc.firstTrackNumber = FirstTrackNumber(ReadTocReply(request, kFormatTracks, kTocHeaderSize)).value_or(1);
    for (unsigned track = 1; track < disc.toc.TrackCount; ++track) {
        if (AudioBeforeDataInOneSession(disc, track)) disc.audioEnds[track] = ReadAudioEnd(request, disc.toc, track);
    }
}

}  // namespace tunavox::tool
