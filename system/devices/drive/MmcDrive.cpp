#include "system/devices/drive/MmcDrive.h"

#include "system/devices/drive/SubChannel.h"
#include "system/devices/drive/TocReply.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace drive {
namespace {

using mmc::SenseKey;

constexpr char kVendor[] = "TUNAVOX ";
constexpr char kProduct[] = "IMAGE DRIVE     ";
constexpr char kRevision[] = "1.0 ";
constexpr char kVendorSpecific[] = "VIRTUAL CD-DA DRIVE ";

ScsiResult NotReady() { return ScsiResult::CheckCondition(SenseKey::NotReady, mmc::kMediumNotPresent); }
ScsiResult InvalidField() { return ScsiResult::CheckCondition(SenseKey::IllegalRequest, mmc::kInvalidFieldInCdb); }

ScsiResult Transfer(std::span<const std::uint8_t> reply, std::size_t allocation, std::span<std::uint8_t> data) {
    const std::size_t count = std::min({reply.size(), allocation, data.size()});
    if (count != 0) std::memcpy(data.data(), reply.data(), count);
    return ScsiResult::Good(std::uint32_t(count));
}

// Fixed-format sense whose information field holds the first frame the
// command did not read.
ScsiResult CheckConditionAt(SenseKey key, mmc::SenseCode code, std::uint32_t lba, std::uint32_t delivered) {
    ScsiResult result = ScsiResult::CheckCondition(key, code, delivered);
    result.sense[0] |= mmc::kSenseInformationValid;
    mmc::StoreBigEndian32(&result.sense[3], lba);
    return result;
}

ScsiResult MediumErrorAt(std::uint32_t lba, std::uint32_t delivered) {
    return CheckConditionAt(SenseKey::MediumError, mmc::kUnrecoveredReadError, lba, delivered);
}

}  // namespace

MmcDrive::MmcDrive(DriveOptions options) : options_(std::move(options)), readsTakeTime_(options_.speed.speed > 0) {}

void MmcDrive::InsertDisc(std::shared_ptr<const DiscImage> disc) {
    std::lock_guard lock(mutex_);
    disc_ = std::move(disc);
    headPosition_.reset();
}

void MmcDrive::RemoveDisc() {
    std::lock_guard lock(mutex_);
    disc_.reset();
}

bool MmcDrive::HasDisc() const {
    std::lock_guard lock(mutex_);
    return disc_ != nullptr;
}

void MmcDrive::SetOptions(DriveOptions options) {
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
    readsTakeTime_ = options_.speed.speed > 0;
}

ScsiResult MmcDrive::Execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    stop_ = std::move(stop);
    ScsiResult result = Dispatch(cdb, data);
    stop_ = {};
    if (result.status == SCSI_STATUS_CHECK_CONDITION) pendingSense_ = result;
    return result;
}

ScsiResult MmcDrive::Dispatch(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
    if (cdb.empty()) return InvalidField();
    const std::uint8_t operation = cdb[0];
    const std::size_t length = mmc::CommandLength(operation);
    const bool known = operation == mmc::kTestUnitReady || operation == mmc::kRequestSense ||
                       operation == mmc::kInquiry || operation == mmc::kStartStopUnit ||
                       operation == mmc::kPreventAllowMediumRemoval || operation == mmc::kReadToc ||
                       operation == mmc::kReadSubChannel || operation == mmc::kReadCd ||
                       operation == mmc::kSetCdSpeed || operation == mmc::kSetStreaming;
    if (!known) return ScsiResult::CheckCondition(SenseKey::IllegalRequest, mmc::kInvalidCommandOperationCode);
    if (cdb.size() < length) return InvalidField();
    switch (operation) {
    case mmc::kTestUnitReady: return TestUnitReady();
    case mmc::kRequestSense: return RequestSense(mmc::LoadBlock<mmc::Cdb6>(cdb), data);
    case mmc::kInquiry: return Inquiry(mmc::LoadBlock<mmc::Cdb6>(cdb), data);
    case mmc::kStartStopUnit: return StartStopUnit(mmc::LoadBlock<mmc::Cdb6>(cdb));
    case mmc::kPreventAllowMediumRemoval: return PreventAllowMediumRemoval(mmc::LoadBlock<mmc::Cdb6>(cdb));
    case mmc::kReadToc: return ReadToc(mmc::LoadBlock<mmc::ReadTocCdb>(cdb), data);
    case mmc::kReadSubChannel: return ReadSubChannel(mmc::LoadBlock<mmc::ReadSubChannelCdb>(cdb), data);
    // An image reads as fast as its speed model says, whatever speed is asked.
    case mmc::kSetCdSpeed:
    case mmc::kSetStreaming: return ScsiResult::Good(0);
    default: return ReadCd(mmc::LoadBlock<mmc::ReadCdCdb>(cdb), data);
    }
}

ScsiResult MmcDrive::TestUnitReady() const { return disc_ ? ScsiResult::Good(0) : NotReady(); }

// The sense of the last failed command, once; without a disc the drive's
// state itself is the news.
ScsiResult MmcDrive::RequestSense(const mmc::Cdb6& cdb, std::span<std::uint8_t> data) {
    ScsiResult state = disc_ ? pendingSense_ : NotReady();
    if (state.senseLength == 0) state = ScsiResult::CheckCondition(SenseKey::NoSense, mmc::kNoAdditionalSense);
    pendingSense_ = ScsiResult();
    return Transfer(std::span(state.sense).first(state.senseLength), cdb.byte4, data);
}

ScsiResult MmcDrive::Inquiry(const mmc::Cdb6& cdb, std::span<std::uint8_t> data) const {
    if ((cdb.byte1 & mmc::kInquiryEvpd) != 0 || cdb.byte2 != 0) return InvalidField();
    mmc::InquiryData reply{};
    reply.peripheral = mmc::kDeviceTypeCdDvd;
    reply.removable = mmc::kInquiryRemovable;
    reply.version = 0x05;  // SPC-3
    reply.responseFormat = 0x02;
    reply.additionalLength = sizeof reply - 5;
    std::memcpy(reply.vendor, kVendor, sizeof reply.vendor);
    std::memcpy(reply.product, kProduct, sizeof reply.product);
    std::memcpy(reply.revision, kRevision, sizeof reply.revision);
    std::memcpy(reply.vendorSpecific, kVendorSpecific, sizeof reply.vendorSpecific);
    const std::size_t allocation = (std::size_t(cdb.byte3) << 8) | cdb.byte4;
    return Transfer(std::span(reinterpret_cast<const std::uint8_t*>(&reply), sizeof reply), allocation, data);
}

// LoEj with Start clear ejects: the disc is gone. LoEj with Start set loads
// an empty tray. Without LoEj the motor starts or stops.
ScsiResult MmcDrive::StartStopUnit(const mmc::Cdb6& cdb) {
    const bool loadEject = (cdb.byte4 & mmc::kStartStopLoadEject) != 0;
    const bool start = (cdb.byte4 & mmc::kStartStopStart) != 0;
    if (loadEject && !start) {
        if (removalPrevented_)
            return ScsiResult::CheckCondition(SenseKey::IllegalRequest, mmc::kMediumRemovalPrevented);
        disc_.reset();
        headPosition_.reset();
        return ScsiResult::Good(0);
    }
    if (!loadEject && start && !disc_) return NotReady();
    return ScsiResult::Good(0);
}

ScsiResult MmcDrive::PreventAllowMediumRemoval(const mmc::Cdb6& cdb) {
    removalPrevented_ = (cdb.byte4 & mmc::kPreventRemoval) != 0;
    return ScsiResult::Good(0);
}

ScsiResult MmcDrive::ReadToc(const mmc::ReadTocCdb& cdb, std::span<std::uint8_t> data) const {
    if (!disc_) return NotReady();
    if ((cdb.format & mmc::kReadTocFormatMask) == mmc::kTocFormatCdText) return ReadCdText(cdb, data);
    const auto form = (cdb.msf & mmc::kReadTocMsf) != 0 ? AddressForm::Msf : AddressForm::Lba;
    std::array<std::uint8_t, kLargestTocReply> reply{};
    std::size_t length = 0;
    switch (cdb.format & mmc::kReadTocFormatMask) {
    case mmc::kTocFormatTracks: length = BuildTrackToc(*disc_, cdb.startingTrack, form, reply); break;
    case mmc::kTocFormatSessions: length = BuildSessionToc(*disc_, form, reply); break;
    default: return InvalidField();
    }
    if (length == 0) return InvalidField();  // no track at or after the starting track
    return Transfer(std::span(reply).first(length), mmc::LoadBigEndian16(cdb.allocationLength), data);
}

// The disc's CD-Text packs behind a 4-byte header; a disc without any
// answers with the header alone, as many drives do.
ScsiResult MmcDrive::ReadCdText(const mmc::ReadTocCdb& cdb, std::span<std::uint8_t> data) const {
    const std::vector<std::uint8_t>& packs = disc_->CdTextPacks();
    std::vector<std::uint8_t> reply(4);
    const std::size_t length = packs.size() + 2;
    reply[0] = std::uint8_t(length >> 8);
    reply[1] = std::uint8_t(length);
    reply.insert(reply.end(), packs.begin(), packs.end());
    return Transfer(reply, mmc::LoadBigEndian16(cdb.allocationLength), data);
}

// The catalog number or a track's ISRC as the image gives them; without
// one the valid bit stays clear. The drive does not keep a play position,
// so it knows no other format.
ScsiResult MmcDrive::ReadSubChannel(const mmc::ReadSubChannelCdb& cdb, std::span<std::uint8_t> data) const {
    if (!disc_) return NotReady();
    if ((cdb.subQ & mmc::kReadSubChannelSubQ) == 0) return InvalidField();
    mmc::SubChannelCodeReply reply{};
    reply.audioStatus = mmc::kAudioStatusNone;
    mmc::StoreBigEndian16(reply.dataLength, sizeof reply - 4);
    reply.format = cdb.format;
    std::string_view code;
    if (cdb.format == mmc::kSubChannelCatalog) {
        code = disc_->Catalog();
    } else if (cdb.format == mmc::kSubChannelIsrc) {
        const std::vector<Track>& tracks = disc_->Tracks();
        const auto track =
            std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.number == cdb.trackNumber; });
        if (track == tracks.end()) return InvalidField();
        reply.adrControl = std::uint8_t(mmc::kAdrIsrc | track->control);
        reply.trackNumber = track->number;
        code = track->isrc;
    } else {
        return InvalidField();
    }
    if (!code.empty()) {
        reply.valid = mmc::kSubChannelCodeValid;
        std::memcpy(reply.code, code.data(), std::min(code.size(), sizeof reply.code));
    }
    return Transfer(std::span(reinterpret_cast<const std::uint8_t*>(&reply), sizeof reply),
                    mmc::LoadBigEndian16(cdb.allocationLength), data);
}

// The frames before the first one the drive refuses (or before a scripted
// bad address) arrive; the refused or bad frame is named in the sense.
ScsiResult MmcDrive::ReadCd(const mmc::ReadCdCdb& cdb, std::span<std::uint8_t> data) {
    if (!disc_) return NotReady();
    const std::uint32_t lba = mmc::LoadBigEndian32(cdb.lba);
    const std::uint32_t frames = mmc::LoadBigEndian24(cdb.transferLength);
    const std::uint8_t subChannel = cdb.subChannel & mmc::kReadCdSubChannelMask;
    if ((cdb.fieldSelection & mmc::kReadCdErrorFields) != 0 ||
        (subChannel != 0 && subChannel != mmc::kSubChannelRawPw && subChannel != mmc::kSubChannelFormattedQ)) {
        return InvalidField();  // C2 error pointers and the R-W sub-channel are not modelled
    }
    if (frames == 0) return ScsiResult::Good(0);  // no seek and no transfer, not an error
    const std::uint8_t sectorType = (cdb.sectorType >> mmc::kSectorTypeShift) & mmc::kSectorTypeMask;
    const std::optional<Refusal> refusal = FirstRefusedFrame(lba, frames, sectorType);
    if (refusal && refusal->lba == lba) return refusal->Result(0);

    std::uint32_t deliver = refusal ? refusal->lba - lba : frames;
    if (options_.faults.shortTransferFrames != 0) deliver = std::min(deliver, options_.faults.shortTransferFrames);
    const std::optional<std::uint32_t> failing = FirstBadAddress(lba, deliver);
    if (failing) deliver = *failing - lba;
    SpendReadTime(lba, failing ? deliver + 1 : deliver);
    if (Stopped()) return ScsiResult::Failed(DeliveryOutcome::Aborted);

    // Of a CD-DA sector only the user data exists; asking for none moves
    // nothing, unless the sub-channel is asked for.
    const bool userData = (cdb.fieldSelection & mmc::kReadCdUserData) != 0;
    ScsiResult result = subChannel != 0 ? TransferWithSubChannel(lba, deliver, userData, subChannel, data)
                        : userData      ? TransferFrames(lba, deliver, data)
                                        : ScsiResult::Good(0);
    headPosition_ = lba + deliver;
    if (result.status != SCSI_STATUS_GOOD) return result;
    if (failing) return MediumErrorAt(*failing, result.actual);
    if (refusal) return refusal->Result(result.actual);
    return result;
}

ScsiResult MmcDrive::Refusal::Result(std::uint32_t delivered) const {
    return CheckConditionAt(SenseKey::IllegalRequest, code, lba, delivered);
}

// The first frame of the range that the drive does not read as the sector
// type asked: any frame when the type is one the drive does not deliver;
// else the first data sector (a data track's area, its pregap included),
// or the lead-out, which a read must end before.
std::optional<MmcDrive::Refusal> MmcDrive::FirstRefusedFrame(std::uint32_t lba, std::uint32_t frames,
                                                             std::uint8_t sectorType) const {
    if (sectorType != mmc::kSectorTypeAny && sectorType != mmc::kSectorTypeCdda) {
        return Refusal{lba, mmc::kIllegalModeForThisTrack};
    }
    const std::uint64_t end = std::uint64_t(lba) + frames;
    const std::vector<Track>& tracks = disc_->Tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].IsAudio()) continue;
        const std::uint32_t begin = tracks[i].indices.front().lba;
        const std::uint32_t trackEnd = i + 1 < tracks.size() ? tracks[i + 1].indices.front().lba : disc_->LeadOut();
        if (lba < trackEnd && end > begin) return Refusal{std::max(lba, begin), mmc::kIllegalModeForThisTrack};
    }
    if (end > disc_->LeadOut()) return Refusal{std::max(lba, disc_->LeadOut()), mmc::kLbaOutOfRange};
    return std::nullopt;
}

// The first of the scripted bad addresses among the frames.
std::optional<std::uint32_t> MmcDrive::FirstBadAddress(std::uint32_t lba, std::uint32_t frames) const {
    std::optional<std::uint32_t> first;
    for (const std::uint32_t bad : options_.faults.failAt) {
        if (bad >= lba && bad - lba < frames && (!first || bad < *first)) first = bad;
    }
    return first;
}

// Whole frames straight into the caller's buffer; a buffer that ends inside
// a frame gets that frame's first bytes.
ScsiResult MmcDrive::TransferFrames(std::uint32_t lba, std::uint32_t frames, std::span<std::uint8_t> data) const {
    const std::uint32_t whole = std::min<std::uint32_t>(frames, std::uint32_t(data.size() / kFrameBytes));
    if (!disc_->ReadFrames(lba, whole, data.first(std::size_t(whole) * kFrameBytes))) return MediumErrorAt(lba, 0);
    std::size_t moved = std::size_t(whole) * kFrameBytes;
    if (whole < frames && moved < data.size()) {
        std::array<std::uint8_t, kFrameBytes> frame{};
        if (!disc_->ReadFrames(lba + whole, 1, frame)) return MediumErrorAt(lba + whole, std::uint32_t(moved));
        const std::size_t part = data.size() - moved;
        std::memcpy(data.data() + moved, frame.data(), part);
        moved += part;
    }
    return ScsiResult::Good(std::uint32_t(moved));
}

// Each frame's record: its user data when asked, then its Q sub-channel,
// formatted (the frame and four zero bytes) or raw P-W. A buffer that ends
// inside a record gets that record's first bytes.
ScsiResult MmcDrive::TransferWithSubChannel(std::uint32_t lba, std::uint32_t frames, bool userData,
                                            std::uint8_t subChannel, std::span<std::uint8_t> data) const {
    const std::size_t subBytes = subChannel == mmc::kSubChannelRawPw ? mmc::kRawPwBytes : mmc::kFormattedQBytes;
    const std::size_t mainBytes = userData ? kFrameBytes : 0;
    std::array<std::uint8_t, kFrameBytes + mmc::kRawPwBytes> record{};
    std::size_t moved = 0;
    for (std::uint32_t i = 0; i < frames && moved < data.size(); ++i) {
        if (userData && !disc_->ReadFrames(lba + i, 1, std::span(record).first(kFrameBytes)))
            return MediumErrorAt(lba + i, std::uint32_t(moved));
        const QFrameBytes q = QFrameAt(*disc_, lba + i);
        const auto sub = std::span(record).subspan(mainBytes, subBytes);
        if (subChannel == mmc::kSubChannelRawPw) {
            InterleaveQ(q, sub.first<kRawSubChannelBytes>());
        } else {
            std::fill(sub.begin(), sub.end(), std::uint8_t(0));
            std::copy(q.begin(), q.end(), sub.begin());
        }
        const std::size_t count = std::min(mainBytes + subBytes, data.size() - moved);
        std::memcpy(data.data() + moved, record.data(), count);
        moved += count;
    }
    return ScsiResult::Good(std::uint32_t(moved));
}

void MmcDrive::SpendReadTime(std::uint32_t lba, std::uint32_t frames) {
    const SpeedModel& model = options_.speed;
    if (model.speed <= 0) return;
    std::chrono::microseconds cost(std::int64_t(double(frames) * 1e6 / (kFramesPerSecond * model.speed)));
    if (headPosition_ != lba) cost += model.seekLatency;
    devices::Clock& clock = model.clock ? *model.clock : devices::SystemClock::Instance();
    clock.SleepFor(cost, stop_);
}

}  // namespace drive
