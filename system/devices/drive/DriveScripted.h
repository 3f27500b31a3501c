// scripted.device: a drive for unit tests. It records every request it is
// sent, with a copy of its SCSI command, and answers from a script: replies
// queued in order first, then a responder function, then a default reply
// (GOOD, no data). Any unit number opens; requests to a unit are served one
// at a time, in the order sent.
#pragma once

#include "system/devices/drive/ScsiResult.h"
#include "system/devices/drive/SubChannel.h"
#include "system/exec/QueuedDeviceDriver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace drive {

struct RecordedRequest {
    ULONG unit = 0;
    UWORD command = 0;
    ULONG length = 0;     // io_Length
    APTR data = nullptr;  // io_Data
    // Of an HD_SCSICMD request with a readable SCSICmd:
    bool hasScsiCommand = false;
    std::vector<std::uint8_t> cdb;
    APTR scsiData = nullptr;
    ULONG scsiLength = 0;
    UBYTE scsiFlags = 0;
    UWORD senseLength = 0;
};

struct ScriptedReply {
    // A device-level outcome: io_Error is this, and no SCSICmd field is
    // touched. Unset: the SCSI answer below, or io_Error 0 for other commands.
    std::optional<BYTE> ioError;
    std::vector<std::uint8_t> data;  // copied into scsi_Data, at most scsi_Length bytes
    ScsiResult scsi;                 // status and sense; actual is the bytes copied

    static ScriptedReply Data(std::vector<std::uint8_t> bytes);
    static ScriptedReply CheckCondition(mmc::SenseKey key, mmc::SenseCode code);
    static ScriptedReply Error(BYTE ioError);
};

class DriveScripted final : public exec::QueuedDeviceDriver {
public:
    static constexpr CONST_STRPTR kName = "scripted.device";
    using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

    DriveScripted();
    ~DriveScripted() override;

    void QueueReply(ScriptedReply reply);
    // Answers when no queued reply is left; it runs on the unit's task.
    void SetResponder(Responder responder);
    void SetDefaultReply(ScriptedReply reply);

    std::vector<RecordedRequest> Requests() const;
    // Waits until at least count requests have arrived; false on timeout.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void Clear();  // forgets the requests and the script

protected:
    void Perform(IORequest* request) override;

private:
    ScriptedReply NextReply(const RecordedRequest& request);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<RecordedRequest> requests_;
    std::deque<ScriptedReply> queued_;
    Responder responder_;
    ScriptedReply defaultReply_;
};

// A drive's sub-channel as a script: the READ SUB-CHANNEL answers for the
// catalog number (format 02) and the ISRCs (format 03, by track number), and
// READ CD of raw P-W sub-channel built from the Q frame at each address.
// Other READ CD selections, and reads at or past the lead-out, end in
// CHECK CONDITION; so do READ SUB-CHANNEL formats without an answer.
struct SubChannelScript {
    std::optional<ScriptedReply> catalog;
    std::map<std::uint8_t, ScriptedReply> isrcs;
    std::map<std::uint32_t, QFrameBytes> frames;  // by LBA
    QFrameBytes filler{};                         // the Q frame at every other address
    std::uint32_t leadOut = 0;
};

// A READ SUB-CHANNEL reply of format 02 or 03 carrying code in ASCII behind
// the valid bit (MCVAL, TCVAL), set or clear.
ScriptedReply SubChannelCodeReply(std::uint8_t format, std::uint8_t track, std::string_view code, bool valid);

DriveScripted::Responder SubChannelResponder(SubChannelScript script);

// The system's scripted.device: made and added under its name on the first
// call, and kept for the rest of the process.
DriveScripted& SystemScriptedDrive();

}  // namespace drive
