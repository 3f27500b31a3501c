// A virtual MMC drive over a disc image: it answers a command descriptor
// block with data, a status byte and sense data, as a real drive does.
// Commands: TEST UNIT READY, REQUEST SENSE, INQUIRY (56 bytes), START STOP
// UNIT, PREVENT ALLOW MEDIUM REMOVAL, READ TOC (formats 0 and 1, LBA and MSF),
// READ SUB-CHANNEL (the catalog number and a track's ISRC, from the image)
// and READ CD (CD-DA: user data, and the Q sub-channel formatted or as raw
// P-W, made from the image's table and codes). Without a disc every medium
// command ends in CHECK CONDITION, NOT READY / MEDIUM NOT PRESENT. A READ CD
// that reaches a frame it cannot deliver (a data sector, the lead-out) moves
// the frames before it and ends in CHECK CONDITION naming that frame in the
// sense.
//
// Execute may be called from the unit's task while another task inserts a
// disc or changes the options; a mutex orders them. A read that the speed
// model slows holds the drive meanwhile, as a busy drive does, unless its
// stop token ends the wait: the read then fails as aborted.
#pragma once

#include "system/devices/drive/DiscImage.h"
#include "system/devices/drive/DriveOptions.h"
#include "system/devices/drive/ScsiResult.h"
#include "system/devices/drive/ScsiTarget.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>

namespace drive {

class MmcDrive final : public ScsiTarget {
public:
    explicit MmcDrive(DriveOptions options = {});

    void InsertDisc(std::shared_ptr<const DiscImage> disc);
    void RemoveDisc();
    bool HasDisc() const;
    void SetOptions(DriveOptions options);
    // Whether its speed model makes reads take time; lock-free, so that a
    // sender's task may ask it while deciding who performs a request.
    bool ReadsTakeTime() const { return readsTakeTime_.load(std::memory_order_relaxed); }

    // data is the caller's buffer; at most data.size() bytes are written.
    ScsiResult Execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data, std::stop_token stop = {});
    ScsiResult Execute(const ScsiCommandView& command) override { return Execute(command.cdb, command.data); }

private:
    ScsiResult Dispatch(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data);
    ScsiResult TestUnitReady() const;
    ScsiResult RequestSense(const mmc::Cdb6& cdb, std::span<std::uint8_t> data);
    ScsiResult Inquiry(const mmc::Cdb6& cdb, std::span<std::uint8_t> data) const;
    ScsiResult StartStopUnit(const mmc::Cdb6& cdb);
    ScsiResult PreventAllowMediumRemoval(const mmc::Cdb6& cdb);
    ScsiResult ReadToc(const mmc::ReadTocCdb& cdb, std::span<std::uint8_t> data) const;
    ScsiResult ReadCdText(const mmc::ReadTocCdb& cdb, std::span<std::uint8_t> data) const;
    ScsiResult ReadSubChannel(const mmc::ReadSubChannelCdb& cdb, std::span<std::uint8_t> data) const;
    ScsiResult ReadCd(const mmc::ReadCdCdb& cdb, std::span<std::uint8_t> data);
    // Where a read stops short of its end: the frame and why.
    struct Refusal {
        std::uint32_t lba;
        mmc::SenseCode code;
        ScsiResult Result(std::uint32_t delivered) const;  // ILLEGAL REQUEST naming the frame
    };
    std::optional<Refusal> FirstRefusedFrame(std::uint32_t lba, std::uint32_t frames, std::uint8_t sectorType) const;
    std::optional<std::uint32_t> FirstBadAddress(std::uint32_t lba, std::uint32_t frames) const;
    ScsiResult TransferFrames(std::uint32_t lba, std::uint32_t frames, std::span<std::uint8_t> data) const;
    ScsiResult TransferWithSubChannel(std::uint32_t lba, std::uint32_t frames, bool userData, std::uint8_t subChannel,
                                      std::span<std::uint8_t> data) const;
    void SpendReadTime(std::uint32_t lba, std::uint32_t frames);
    bool Stopped() const { return stop_.stop_requested(); }

    mutable std::mutex mutex_;
    std::shared_ptr<const DiscImage> disc_;
    DriveOptions options_;
    bool removalPrevented_ = false;
    std::optional<std::uint32_t> headPosition_;  // where the last read ended
    ScsiResult pendingSense_;                    // for REQUEST SENSE
    std::stop_token stop_;                       // of the command in progress
    std::atomic<bool> readsTakeTime_;            // options_.speed is on
};

}  // namespace drive
