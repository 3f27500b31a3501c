#include "system/devices/drive/DriveScripted.h"

#include "system/devices/drive/MmcCommands.h"
#include "system/devices/drive/ScsiRequest.h"

#include <algorithm>
#include <cstring>

namespace drive {
namespace {

RecordedRequest Record(IORequest* request, ULONG unit) {
    auto* standard = reinterpret_cast<IOStdReq*>(request);
    RecordedRequest record;
    record.unit = unit;
    record.command = standard->io_Command;
    record.length = standard->io_Length;
    record.data = standard->io_Data;
    ScsiCommandView view;
    // When the SCSI command cannot be viewed, the request is still recorded, with hasScsiCommand
    // and the fields below left at their defaults. The command bytes are copied, but the data
    // pointers remain the sender's own.
    if (standard->io_Command == HD_SCSICMD && ViewScsiCommand(standard, view) == 0) {
        record.hasScsiCommand = true;
        record.cdb.assign(view.cdb.begin(), view.cdb.end());
        record.scsiData = view.record->scsi_Data;
        record.scsiLength = view.record->scsi_Length;
        record.scsiFlags = view.record->scsi_Flags;
        record.senseLength = view.record->scsi_SenseLength;
    }
    return record;
}

BYTE Answer(IORequest* request, const ScriptedReply& reply) {
    // A device error wins over everything else in the reply, and the sender's buffer is left
    // untouched.
    if (reply.ioError) return *reply.ioError;
    auto* standard = reinterpret_cast<IOStdReq*>(request);
    if (standard->io_Command != HD_SCSICMD) return 0;
    ScsiCommandView view;
    if (const BYTE error = ViewScsiCommand(standard, view)) return error;
    // The smaller size decides: a reply of 96 bytes to a buffer of 36 copies 36 and reports 36,
    // whatever count the scripted result carried.
    const std::size_t count = std::min(reply.data.size(), view.data.size());
    if (count != 0) std::memcpy(view.data.data(), reply.data.data(), count);
    ScsiResult result = reply.scsi;
    result.actual = std::uint32_t(count);
    return CompleteScsiCommand(standard, view, result);
}

}  // namespace

ScriptedReply ScriptedReply::Data(std::vector<std::uint8_t> bytes) {
    ScriptedReply reply;
    reply.data = std::move(bytes);
    return reply;
}

ScriptedReply ScriptedReply::CheckCondition(mmc::SenseKey key, mmc::SenseCode code) {
    ScriptedReply reply;
    reply.scsi = ScsiResult::CheckCondition(key, code);
    return reply;
}

ScriptedReply ScriptedReply::Error(BYTE ioError) {
    ScriptedReply reply;
    reply.ioError = ioError;
    return reply;
}

DriveScripted::DriveScripted() = default;

// No request may be performed while the script is destroyed.
DriveScripted::~DriveScripted() { StopUnits(); }

void DriveScripted::QueueReply(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(reply));
}

void DriveScripted::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void DriveScripted::SetDefaultReply(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    defaultReply_ = std::move(reply);
}

std::vector<RecordedRequest> DriveScripted::Requests() const {
    std::lock_guard lock(mutex_);
    // A copy made under the lock, so the caller can look through it while further requests are
    // recorded.
    return requests_;
}

bool DriveScripted::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count includes requests recorded before the call and starts over after Clear. False
    // means the time ran out first.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void DriveScripted::Clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    queued_.clear();
    responder_ = nullptr;
    defaultReply_ = ScriptedReply();
}

void DriveScripted::Perform(IORequest* request) {
    const RecordedRequest record = Record(request, UnitNumber(request));
    {
        std::lock_guard lock(mutex_);
        // Recorded before a reply is chosen, so a test can wait for a request that its responder
        // is still holding back.
        requests_.push_back(record);
    }
    arrived_.notify_all();
    request->io_Error = Answer(request, NextReply(record));
}

// The responder runs without the lock, so it may block (to hold a request
// back) while the test queues or inspects.
ScriptedReply DriveScripted::NextReply(const RecordedRequest& request) {
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        // Queued replies go first, each used once, then the responder, then the default reply,
        // which can be given any number of times.
        if (!queued_.empty()) {
            ScriptedReply reply = std::move(queued_.front());
            queued_.pop_front();
            return reply;
        }
        if (!responder_) return defaultReply_;
        // Calling a copy lets SetResponder or Clear replace the original while the call is
        // running.
        responder = responder_;
    }
    return responder(request);
}

ScriptedReply SubChannelCodeReply(std::uint8_t format, std::uint8_t track, std::string_view code, bool valid) {
    mmc::SubChannelCodeReply reply{};
    reply.audioStatus = mmc::kAudioStatusNone;
    // The length field does not count the four header bytes that end with it.
    mmc::StoreBigEndian16(reply.dataLength, sizeof reply - 4);
    reply.format = format;
    if (format == mmc::kSubChannelIsrc) {
        reply.adrControl = mmc::kAdrIsrc;
        reply.trackNumber = track;
    }
    reply.valid = valid ? mmc::kSubChannelCodeValid : 0;
    // A code shorter than the field leaves zeros behind it, as the reply starts out zeroed; a
    // longer one is cut.
    std::memcpy(reply.code, code.data(), std::min(code.size(), sizeof reply.code));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reply);
    return ScriptedReply::Data({bytes, bytes + sizeof reply});
}

DriveScripted::Responder SubChannelResponder(SubChannelScript script) {
    // The closure owns the script, so the responder stays usable after the caller's copy is gone.
    return [script = std::move(script)](const RecordedRequest& request) {
        const ScriptedReply invalid =
            ScriptedReply::CheckCondition(mmc::SenseKey::IllegalRequest, mmc::kInvalidFieldInCdb);
        const std::vector<std::uint8_t>& cdb = request.cdb;
        // The size is tested before the first byte is read, so a request without a SCSI command,
        // whose cdb is empty, falls through to the refusal below.
        if (cdb.size() >= 10 && cdb[0] == mmc::kReadSubChannel) {
            const auto block = mmc::LoadBlock<mmc::ReadSubChannelCdb>(cdb);
            // A catalog or track that the script leaves out ends in the same refusal as an unknown
            // format.
            if (block.format == mmc::kSubChannelCatalog && script.catalog) return *script.catalog;
            const auto isrc = script.isrcs.find(block.trackNumber);
            if (block.format == mmc::kSubChannelIsrc && isrc != script.isrcs.end()) return isrc->second;
            return invalid;
        }
        if (cdb.size() < 12 || cdb[0] != mmc::kReadCd) return invalid;
        const auto block = mmc::LoadBlock<mmc::ReadCdCdb>(cdb);
        // Plays only reads of raw sub-channel data alone; asking for main channel fields as well
        // is refused.
        if (block.fieldSelection != 0 || (block.subChannel & mmc::kReadCdSubChannelMask) != mmc::kSubChannelRawPw)
            return invalid;
        const std::uint32_t lba = mmc::LoadBigEndian32(block.lba);
        const std::uint32_t frames = mmc::LoadBigEndian24(block.transferLength);
        // With the lead-out at 1000, 10 frames from 990 pass and 11 fail. The 64-bit sum keeps a
        // large address from wrapping past the test.
        if (std::uint64_t(lba) + frames > script.leadOut)
            return ScriptedReply::CheckCondition(mmc::SenseKey::IllegalRequest, mmc::kLbaOutOfRange);
        std::vector<std::uint8_t> raw(std::size_t(frames) * kRawSubChannelBytes);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Frames the script does not name get the filler, so a test lists only the addresses
            // it cares about.
            const auto frame = script.frames.find(lba + i);
            InterleaveQ(frame != script.frames.end() ? frame->second : script.filler,
                        std::span(raw).subspan(i * kRawSubChannelBytes).first<kRawSubChannelBytes>());
        }
        return ScriptedReply::Data(std::move(raw));
    };
}

DriveScripted& SystemScriptedDrive() { return exec::SystemDevice<DriveScripted>(); }

}  // namespace drive
