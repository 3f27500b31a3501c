/*
 * Sends READ TOC and READ CD commands through the caller's request and turns the replies into
 * facts about the disc's layout. CompleteLayout runs the sequence: the last session's start, the
 * first track number, then the audio end of each audio track that a data track follows in the same
 * session. A failed READ TOC becomes an empty reply, which the parsers turn down as too short, so
 * a drive error shows up as a missing value.
 */
#include "tools/tunavox/DiscQueries.h"

#include "system/devices/Scsi.h"
#include "system/devices/drive/MmcCommands.h"
#include "system/exec/Io.h"
#include "tools/tunavox/DriveCommand.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tunavox::tool {
namespace {

namespace mmc = ::drive::mmc;

constexpr std::size_t kSessionReplySize = sizeof(mmc::TocHeader) + sizeof(mmc::TocTrackDescriptor);
constexpr std::uint32_t kFrameBytes = 2352;
// A data track's pregap is 150 frames; the audio before it ends no earlier.
constexpr std::uint32_t kDataPregapFrames = 150;

std::vector<std::uint8_t> ReadTocReply(IOStdReq* request, std::uint8_t format, std::size_t size) {
    mmc::ReadTocCdb command{};  // addresses as LBA
    command.operationCode = mmc::kReadToc;
    command.format = format;
    mmc::StoreBigEndian16(command.allocationLength, std::uint16_t(size));
    std::vector<std::uint8_t> reply(size);
    const ScsiOutcome outcome = SendCommand(request, AsBytes(command), reply);
    if (outcome.error != 0) return {};
    // Cut to the bytes that arrived, so callers can tell a short answer by its size alone.
    reply.resize(outcome.replyBytes);
    return reply;
}

// The frames before the data track that follows `track`, as the drive reads them.
std::uint32_t ProbeStart(const TocRecord& toc, unsigned track) {
    const std::uint32_t start = toc.StartLBA[track - 1];
    // `track` counts from 1 and StartLBA from 0, so this index is the next track's start.
    const std::uint32_t dataStart = toc.StartLBA[track];
    // With a start of 1000 and data at 20000 the probe begins at 19850; with data at 1100 it
    // begins at 1000, so that it never reaches back into the track before.
    return dataStart - start > kDataPregapFrames ? dataStart - kDataPregapFrames : start;
}

bool AudioBeforeDataInOneSession(const DiscLayout& disc, unsigned track) {
    const TocRecord& toc = disc.toc;
    if (track >= toc.TrackCount || toc.DataTrack[track - 1] || !toc.DataTrack[track]) return false;
    // A data track that opens the last session is left out, as a session gap separates it from the
    // audio.
    return !disc.lastSessionStart || toc.StartLBA[track] != *disc.lastSessionStart;
}

}  // namespace

std::vector<std::uint8_t> ReadCdTextReply(IOStdReq* request) {
    constexpr std::size_t kHeaderBytes = 4;
    const std::vector<std::uint8_t> header = ReadTocReply(request, mmc::kTocFormatCdText, kHeaderBytes);
    if (header.size() < kHeaderBytes) return {};
    // The length field does not count its own two bytes: 00 26 means 38 more, so 40 in all. A
    // total of 4 is a bare header without packs, and no second read is needed.
    const std::size_t length = (std::size_t(header[0]) << 8 | header[1]) + 2;
    if (length <= kHeaderBytes) return header;
    return ReadTocReply(request, mmc::kTocFormatCdText, length);
}

std::optional<std::uint32_t> LastSessionStart(std::span<const std::uint8_t> reply) {
    if (reply.size() < kSessionReplySize) return std::nullopt;
    const auto header = mmc::LoadBlock<mmc::TocHeader>(reply);
    const auto firstTrack = mmc::LoadBlock<mmc::TocTrackDescriptor>(reply.subspan(sizeof header));
    // In a session reply the header's track numbers are session numbers.
    const unsigned lastSession = header.lastTrack;
    // The length must cover the rest of the header and one descriptor. Sessions 1 to 1 give none;
    // 1 to 2 give the descriptor's address.
    if (mmc::LoadBigEndian16(header.dataLength) < kSessionReplySize - 2 || lastSession <= header.firstTrack)
        return std::nullopt;
    return mmc::LoadBigEndian32(firstTrack.address);
}

std::optional<unsigned> FirstTrackNumber(std::span<const std::uint8_t> reply) {
    if (reply.size() < sizeof(mmc::TocHeader)) return std::nullopt;
    const unsigned first = mmc::LoadBlock<mmc::TocHeader>(reply).firstTrack;
    if (first < 1 || first > 99) return std::nullopt;
    return first;
}

std::uint32_t ReadAudioEnd(IOStdReq* request, const TocRecord& toc, unsigned track) {
    const std::uint32_t start = ProbeStart(toc, track);
    const std::uint32_t dataStart = toc.StartLBA[track];
    const std::uint32_t frames = dataStart - start;
    mmc::ReadCdCdb command{};  // CD-DA expected, user data only
    command.operationCode = mmc::kReadCd;
    command.sectorType = mmc::kSectorTypeCdda << mmc::kSectorTypeShift;
    mmc::StoreBigEndian32(command.lba, start);
    mmc::StoreBigEndian24(command.transferLength, frames);
    command.fieldSelection = mmc::kReadCdUserData;
    std::vector<std::uint8_t> audio(std::size_t(frames) * kFrameBytes);
    const ScsiOutcome outcome = SendCommand(request, AsBytes(command), audio);
    // One command covers every frame up to the data track, so success means that all of them read
    // as audio.
    if (outcome.error == 0) return dataStart;
    const auto refused = mmc::SenseInformation(outcome.Sense());
    // The sense address counts only inside the range just read; with 19850 to 20000 probed, 19850
    // is accepted and 20000 is not.
    if (refused && start <= *refused && *refused < dataStart) return *refused;
    return start;
}

void CompleteLayout(IOStdReq* request, DiscLayout& disc) {
    // This must come before the loop below, whose test compares data tracks with lastSessionStart.
    disc.lastSessionStart = LastSessionStart(ReadTocReply(request, mmc::kTocFormatSessions, kSessionReplySize));
    disc.firstTrackNumber =
        FirstTrackNumber(ReadTocReply(request, mmc::kTocFormatTracks, sizeof(mmc::TocHeader))).value_or(1);
    // The last track is not visited because nothing follows it. Tracks that fail the test get no
    // entry in audioEnds.
    for (unsigned track = 1; track < disc.toc.TrackCount; ++track) {
        if (AudioBeforeDataInOneSession(disc, track)) disc.audioEnds[track] = ReadAudioEnd(request, disc.toc, track);
    }
}

}  // namespace tunavox::tool
