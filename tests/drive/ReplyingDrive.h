// A drive device for the library's drive-access tests: it records what each
// request carried and answers with a reply and an io_Error the test chooses.
#pragma once

#include "system/devices/Scsi.h"
#include "system/devices/Trackdisk.h"
#include "system/exec/QueuedDeviceDriver.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What one request looked like when the drive received it.
struct SeenRequest {
    UWORD command = 0;
    ULONG length = 0;
    std::vector<UBYTE> commandBlock;
    ULONG dataLength = 0;
    UBYTE flags = 0;
    UWORD senseLength = 0;
    UWORD senseActual = 0;
    bool senseBufferGiven = false;
};

// The test's calls and Perform share answer_ and seen_, and lock_ guards both. name_ and device_
// are set by the constructor and not changed afterwards, so they are read without it.
class ReplyingDrive : public exec::QueuedDeviceDriver {
public:
    // Fills the data buffer (of dataLength bytes) and returns io_Error.
    using Answer = std::function<BYTE(const SeenRequest&, UBYTE* data)>;

    explicit ReplyingDrive(std::string name) : name_(std::move(name)) {
        // Takes the name from the member, because the parameter has already been moved from.
        device_ = exec::AddDevice(name_.c_str(), this);
    }
    ~ReplyingDrive() override {
        // Has to happen here and not in the base class: Perform uses lock_, answer_ and seen_,
        // which are gone by the time the base destructor runs.
        StopUnits();
        exec::RemoveDevice(device_);
    }

    void SetAnswer(Answer answer) {
        std::lock_guard guard(lock_);
        answer_ = std::move(answer);
    }
    std::vector<SeenRequest> Seen() {
        std::lock_guard guard(lock_);
        // Hands out a copy made under the lock, so the test can walk it while further requests are
        // being added.
        return seen_;
    }
    const std::string& Name() const { return name_; }

protected:
    void Perform(IORequest* request) override {
        auto* standard = reinterpret_cast<IOStdReq*>(request);
        // The remaining fields keep their zeros unless the command is HD_SCSICMD.
        SeenRequest seen{.command = request->io_Command, .length = standard->io_Length};
        UBYTE* data = nullptr;
        if (request->io_Command == HD_SCSICMD) {
            auto* scsi = static_cast<SCSICmd*>(standard->io_Data);
            // Copies the bytes themselves, so the record stays right when the sender reuses its
            // SCSICmd; a scsi_CmdLength of 10 gives a commandBlock of 10 bytes.
            seen.commandBlock.assign(scsi->scsi_Command, scsi->scsi_Command + scsi->scsi_CmdLength);
            seen.dataLength = scsi->scsi_Length;
            seen.flags = scsi->scsi_Flags;
            seen.senseLength = scsi->scsi_SenseLength;
            // Read before the answer runs, so this is the value the sender left in the field.
            seen.senseActual = scsi->scsi_SenseActual;
            seen.senseBufferGiven = scsi->scsi_SenseData != nullptr;
            data = reinterpret_cast<UBYTE*>(scsi->scsi_Data);
        }
        Answer answer;
        {
            // The lock covers only the recording and the copy of answer_. The answer then runs
            // unlocked and may itself call Seen or SetAnswer, which would otherwise deadlock on
            // this non-recursive mutex; Seen already includes the current request by then.
            std::lock_guard guard(lock_);
            seen_.push_back(seen);
            answer = answer_;
        }
        // With no answer set the request succeeds. For commands other than HD_SCSICMD the answer
        // receives a null data pointer.
        request->io_Error = answer ? answer(seen, data) : 0;
    }

private:
    std::string name_;
    Device* device_ = nullptr;
    std::mutex lock_;
    Answer answer_;
    std::vector<SeenRequest> seen_;
};

// A drive request opened on a ReplyingDrive, closed at the end.
class OpenedDriveRequest {
public:
    explicit OpenedDriveRequest(const ReplyingDrive& drive, ULONG unit = 0) {
        port_ = exec::CreateMsgPort();
        request_ = reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq)));
        // OpenDevice returns 0 on success. A refusal is only remembered, so that a test can ask
        // Opened about it.
        opened_ = exec::OpenDevice(drive.Name().c_str(), unit, reinterpret_cast<IORequest*>(request_), 0) == 0;
    }
    ~OpenedDriveRequest() {
        exec::CloseDevice(reinterpret_cast<IORequest*>(request_));
        exec::DeleteIORequest(reinterpret_cast<IORequest*>(request_));
        exec::DeleteMsgPort(port_);
    }
    // A copy would close and delete the same request and port a second time.
    OpenedDriveRequest(const OpenedDriveRequest&) = delete;
    OpenedDriveRequest& operator=(const OpenedDriveRequest&) = delete;

    bool Opened() const { return opened_; }
    IOStdReq* Get() const { return request_; }

private:
    MsgPort* port_ = nullptr;
    IOStdReq* request_ = nullptr;
    bool opened_ = false;
};
