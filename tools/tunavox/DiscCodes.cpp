/*
 * Reads a disc's catalog number and its tracks' ISRCs. For each code the drive is first asked with
 * READ SUB-CHANNEL; if that yields no well-formed code, raw sub-channel is read from the start of
 * a track, its Q frames are decoded, and the value seen most often is taken. A code that neither
 * way finds is left empty and is no error. Tracks are handled by position from 1, and turned into
 * the disc's own numbers for the drive command and the result.
 */
#include "tools/tunavox/DiscCodes.h"

#include "system/devices/drive/MmcCommands.h"
#include "tools/tunavox/DriveCommand.h"
#include "tools/tunavox/QFrame.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

namespace mmc = ::drive::mmc;

// Sectors asked per READ CD while scanning the raw sub-channel.
constexpr std::uint32_t kScanChunkFrames = 10;

using ReplyDecoder = std::optional<std::string> (*)(std::span<const std::uint8_t>);
using FrameDecoder = std::optional<std::string> (*)(const QFrame&);

std::optional<std::string> CodeOfReply(std::span<const std::uint8_t> reply, std::uint8_t format, std::size_t length,
                                       bool (*wellFormed)(std::string_view)) {
    // The caller passes just the bytes that arrived, so a short reply stops here instead of being
    // read as a full block.
    if (reply.size() < sizeof(mmc::SubChannelCodeReply)) return std::nullopt;
    const auto answer = mmc::LoadBlock<mmc::SubChannelCodeReply>(reply);
    // A drive can answer without having found a code; the valid bit tells the two apart.
    if (answer.format != format || (answer.valid & mmc::kSubChannelCodeValid) == 0) return std::nullopt;
    // The text is taken by its fixed length, with no reliance on a closing zero.
    const std::string code(reinterpret_cast<const char*>(answer.code), length);
    if (!wellFormed(code)) return std::nullopt;
    return code;
}

std::optional<std::string> AskSubChannel(IOStdReq* request, std::uint8_t format, std::uint8_t track,
                                         ReplyDecoder decode) {
    mmc::ReadSubChannelCdb command{};
    command.operationCode = mmc::kReadSubChannel;
    command.subQ = mmc::kReadSubChannelSubQ;
    command.format = format;
    command.trackNumber = track;
    std::array<std::uint8_t, sizeof(mmc::SubChannelCodeReply)> reply{};
    mmc::StoreBigEndian16(command.allocationLength, std::uint16_t(reply.size()));
    const ScsiOutcome outcome = SendCommand(request, AsBytes(command), reply);
    if (outcome.error != 0) return std::nullopt;
    // Cut to what the drive delivered, since the rest of the buffer is still zeros from its
    // initialisation.
    return decode(std::span(reply).first(outcome.replyBytes));
}

// Raw P-W sub-channel only, no main channel, of any sector type.
ScsiOutcome ReadRawSubChannel(IOStdReq* request, std::uint32_t lba, std::uint32_t frames, std::span<std::uint8_t> raw) {
    mmc::ReadCdCdb command{};
    command.operationCode = mmc::kReadCd;
    mmc::StoreBigEndian32(command.lba, lba);
    mmc::StoreBigEndian24(command.transferLength, frames);
    command.subChannel = mmc::kSubChannelRawPw;
    return SendCommand(request, AsBytes(command), raw);
}

// The codes decoded from the Q frames of [first, end), in the order read;
// stops early at a read that fails.
std::vector<std::string> ScanFrames(IOStdReq* request, std::uint32_t first, std::uint32_t end, FrameDecoder decode) {
    std::vector<std::string> seen;
    std::vector<std::uint8_t> raw(kScanChunkFrames * kRawSubChannelBytes);
    for (std::uint32_t lba = first; lba < end;) {
        // The last read is shortened to stay inside the range: 25 sectors are read as 10, 10 and
        // 5.
        const std::uint32_t frames = std::min(kScanChunkFrames, end - lba);
        const ScsiOutcome outcome =
            ReadRawSubChannel(request, lba, frames, std::span(raw).first(frames * kRawSubChannelBytes));
        // Counts whole sectors only, and no more than were asked for, so the loop below stays
        // within what this read filled.
        const std::size_t delivered = std::min<std::size_t>(outcome.replyBytes / kRawSubChannelBytes, frames);
        for (std::size_t i = 0; i < delivered; ++i) {
            const auto sector = std::span(raw).subspan(i * kRawSubChannelBytes).first<kRawSubChannelBytes>();
            if (auto code = decode(QFrameOfRaw(sector))) seen.push_back(std::move(*code));
        }
        // Tested after the decoding, so the sectors that came before a failure still count. A
        // short read ends the scan as well, as going on would skip sectors.
        if (outcome.error != 0 || delivered < frames) break;
        lba += frames;
    }
    return seen;
}

// The frames of track `track` to scan: from its start, not past its end.
std::optional<std::string> ScanTrack(IOStdReq* request, const DiscLayout& disc, unsigned track, FrameDecoder decode) {
    const std::uint32_t start = disc.toc.StartLBA[track - 1];
    const std::uint32_t end = std::min(start + kCodeScanFrames, TrackEnd(disc, track));
    // Also covers a track whose end lies before its start, where there is nothing to read.
    if (end <= start) return std::nullopt;
    return MostSeen(ScanFrames(request, start, end, decode));
}

std::optional<unsigned> FirstAudioTrack(const DiscLayout& disc) {
    for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
        if (!disc.toc.DataTrack[track - 1]) return track;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CatalogOfReply(std::span<const std::uint8_t> reply) {
    return CodeOfReply(reply, mmc::kSubChannelCatalog, mmc::kCatalogDigits, IsCatalogNumber);
}

std::optional<std::string> IsrcOfReply(std::span<const std::uint8_t> reply) {
    return CodeOfReply(reply, mmc::kSubChannelIsrc, mmc::kIsrcCharacters, IsIsrc);
}

// Takes a vote, so that a single misread code is outweighed by repeated good ones. Empty input
// gives no value.
std::optional<std::string> MostSeen(const std::vector<std::string>& seen) {
    std::optional<std::string> winner;
    std::size_t winnerCount = 0;
    for (const std::string& value : seen) {
        const auto count = std::size_t(std::count(seen.begin(), seen.end(), value));
        // With >= a tie goes to the value whose last appearance is later: A, B, B, A gives A, as
        // each counts 2 and A is met last.
        if (count >= winnerCount) {
            winner = value;
            winnerCount = count;
        }
    }
    return winner;
}

// The catalog is on every part of the disc; it is scanned at the first
// audio track, whose sectors a drive reads as CD-DA.
std::optional<std::string> ReadCatalog(IOStdReq* request, const DiscLayout& disc) {
    // The catalog belongs to the disc and not to a track, hence track 0 in the command.
    if (auto catalog = AskSubChannel(request, mmc::kSubChannelCatalog, 0, CatalogOfReply)) return catalog;
    const std::optional<unsigned> audio = FirstAudioTrack(disc);
    if (!audio) return std::nullopt;
    return ScanTrack(request, disc, *audio, CatalogOfFrame);
}

std::optional<std::string> ReadIsrc(IOStdReq* request, const DiscLayout& disc, unsigned track) {
    // The drive wants the track number recorded on the disc, while the scan below takes the
    // position. On a disc whose first track is 5, position 1 is asked for as 5.
    const auto number = std::uint8_t(disc.Number(track));
    if (auto isrc = AskSubChannel(request, mmc::kSubChannelIsrc, number, IsrcOfReply)) return isrc;
    return ScanTrack(request, disc, track, IsrcOfFrame);
}

DiscCodes ReadDiscCodes(IOStdReq* request, const DiscLayout& disc) {
    DiscCodes codes;
    codes.catalog = ReadCatalog(request, disc);
    for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
        if (disc.toc.DataTrack[track - 1]) continue;
        // Tracks without an ISRC get no entry, so a lookup by disc number tells whether one was
        // found.
        if (auto isrc = ReadIsrc(request, disc, track)) codes.isrcs[disc.Number(track)] = std::move(*isrc);
    }
    return codes;
}

}  // namespace tunavox::tool
