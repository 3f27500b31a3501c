#include "system/devices/drive/HostCommand.h"

#include "system/devices/drive/ReadSplit.h"
#include "system/devices/drive/SgIoTranslation.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

namespace drive {
namespace {

constexpr mmc::SenseCode kBecomingReady{0x04, 0x01};
constexpr std::uint8_t kSenseDescriptorCurrent = 0x72;
constexpr std::uint8_t kSenseDescriptorDeferred = 0x73;
constexpr std::uint8_t kSenseResponseCodeMask = 0x7F;

enum class Passing { No, UnitAttention, BecomingReady };

struct SenseFields {
    mmc::SenseKey key;
    mmc::SenseCode code;
};

// Linux hands on the drive's sense as it came: fixed format from nearly
// every CD drive, descriptor format from a few bridges.
SenseFields ReadSense(const ScsiResult& result) {
    const std::uint8_t format = result.sense[0] & kSenseResponseCodeMask;
    if (format == kSenseDescriptorCurrent || format == kSenseDescriptorDeferred) {
        return {mmc::SenseKey(result.sense[1] & mmc::kSenseKeyMask), {result.sense[2], result.sense[3]}};
    }
    return {result.Key(), {result.AdditionalSenseCode(), result.AdditionalSenseQualifier()}};
}

// The one place where the drive's answer becomes "try again": everything
// else, including a timeout that already took the whole command timeout,
// is the caller's outcome.
Passing PassingCondition(const ScsiResult& result) {
    if (result.transport != DeliveryOutcome::Delivered || result.status != SCSI_STATUS_CHECK_CONDITION) {
        return Passing::No;
    }
    if (result.senseLength == 0) return Passing::No;
    const SenseFields sense = ReadSense(result);
    if (sense.key == mmc::SenseKey::UnitAttention) return Passing::UnitAttention;
    if (sense.key == mmc::SenseKey::NotReady && sense.code.code == kBecomingReady.code &&
        sense.code.qualifier == kBecomingReady.qualifier) {
        return Passing::BecomingReady;
    }
    return Passing::No;
}

ScsiResult ExecuteOnce(SgIoTransport& transport, const ScsiCommandView& command, std::chrono::milliseconds timeout) {
    std::array<std::uint8_t, kMaxSenseBytes> sense{};
    sg_io_hdr_t header = BuildSgIoHeader(command, sense, timeout);
    const int error = transport.Execute(header);
    return InterpretSgIoHeader(header, error);
}

// Waits out the pause unless the request is aborted first.
void Pause(std::chrono::milliseconds pause, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, pause, [] { return false; });
}

ScsiResult ExecuteRetrying(SgIoTransport& transport, const ScsiCommandView& command,
                           const HostCommandSettings& settings) {
    unsigned unitAttentions = 0;
    unsigned becomingReady = 0;
    for (;;) {
        if (settings.stop.stop_requested()) return ScsiResult::Failed(DeliveryOutcome::Aborted);
        ScsiResult result = ExecuteOnce(transport, command, settings.timeout);
        switch (PassingCondition(result)) {
        case Passing::No: return result;
        case Passing::UnitAttention:
            if (unitAttentions++ == kUnitAttentionRetries) return result;
            break;
        case Passing::BecomingReady:
            if (becomingReady++ == kBecomingReadyRetries) return result;
            Pause(settings.becomingReadyPause, settings.stop);
            break;
        }
    }
}

bool Complete(const ScsiResult& result, std::size_t asked) {
    return result.transport == DeliveryOutcome::Delivered && result.status == SCSI_STATUS_GOOD &&
           result.actual >= asked;
}

// Piece after piece into the caller's buffer. The first piece that fails or
// comes back short ends the read: its status and sense are the read's, and
// the bytes moved are those of the pieces before it and what it delivered.
ScsiResult ExecuteInPieces(SgIoTransport& transport, const ScsiCommandView& command, const SplittableRead& read,
                           std::uint32_t blocksPerPiece, const HostCommandSettings& settings) {
    std::array<std::uint8_t, sgio::kLongestCommand> cdb{};
    std::copy(command.cdb.begin(), command.cdb.end(), cdb.begin());
    ScsiCommandView piece = command;
    piece.cdb = std::span<const std::uint8_t>(cdb.data(), command.cdb.size());
    std::uint32_t moved = 0;
    for (std::uint32_t done = 0; done < read.blocks;) {
        const std::uint32_t blocks = std::min(blocksPerPiece, read.blocks - done);
        AimRead(std::span<std::uint8_t>(cdb.data(), command.cdb.size()), read.firstBlock + done, blocks);
        piece.data = command.data.subspan(std::size_t(done) * read.blockBytes, std::size_t(blocks) * read.blockBytes);
        ScsiResult result = ExecuteRetrying(transport, piece, settings);
        moved += result.actual;
        if (!Complete(result, piece.data.size())) {
            result.actual = moved;
            return result;
        }
        done += blocks;
    }
    return ScsiResult::Good(moved);
}

}  // namespace

ScsiResult RunHostCommand(SgIoTransport& transport, const ScsiCommandView& command,
                          const HostCommandSettings& settings) {
    if (command.cdb.size() > sgio::kLongestCommand) return ScsiResult::Failed(DeliveryOutcome::BadLength);
    if (command.data.size() <= settings.transferLimit || command.direction != DataDirection::FromDrive) {
        return ExecuteRetrying(transport, command, settings);
    }
    // Commands that cannot be split go as they are; the host refuses them
    // as it would have anyway.
    const std::optional<SplittableRead> read = DescribeRead(command.cdb, command.data.size());
    const std::uint32_t blocksPerPiece = read ? std::uint32_t(settings.transferLimit / read->blockBytes) : 0;
    if (blocksPerPiece == 0) return ExecuteRetrying(transport, command, settings);
    return ExecuteInPieces(transport, command, *read, blocksPerPiece, settings);
}

}  // namespace drive
