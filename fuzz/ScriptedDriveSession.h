// The library loaded as a program finds it, with a drive request open on
// scripted.device: a target hands the library a drive's reply and calls a
// function through the build's door, as a program would.
#pragma once

#include "system/devices/drive/DriveScripted.h"
#include "tools/common/LibrarySession.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz {

class ScriptedDriveSession {
public:
    ScriptedDriveSession() {
        Drive();  // adds scripted.device to the system
        if (!library_.Loaded() ||
            exec::OpenDevice(drive::DriveScripted::kName, 0, reinterpret_cast<IORequest*>(request_), 0) != 0) {
            std::fprintf(stderr, "cannot load tunavox.library or open scripted.device\n");
            std::abort();
        }
    }
    ~ScriptedDriveSession() {
        exec::CloseDevice(reinterpret_cast<IORequest*>(request_));
        exec::DeleteIORequest(reinterpret_cast<IORequest*>(request_));
        exec::DeleteMsgPort(port_);
    }
    ScriptedDriveSession(const ScriptedDriveSession&) = delete;
    ScriptedDriveSession& operator=(const ScriptedDriveSession&) = delete;

    const LibraryDoor& Door() const { return library_.Door(); }
    IOStdReq* Request() const { return request_; }

    // The drive answers the next command with these bytes (as many as the
    // command's buffer holds) and GOOD status. The drive forgets what it
    // recorded of earlier requests, so a long run does not pile them up.
    void AnswerNextWith(const std::uint8_t* data, std::size_t size) {
        Drive().Clear();
        Drive().QueueReply(drive::ScriptedReply::Data(std::vector<std::uint8_t>(data, data + size)));
    }

private:
    static drive::DriveScripted& Drive() { return drive::SystemScriptedDrive(); }

    LibrarySession library_;
    MsgPort* port_ = exec::CreateMsgPort();
    IOStdReq* request_ = reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq)));
};

}  // namespace fuzz
