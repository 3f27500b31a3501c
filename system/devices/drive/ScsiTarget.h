// Something that carries out SCSI commands: the virtual MMC drive, or a host
// drive reached through SG_IO.
#pragma once

#include "system/devices/drive/ScsiRequest.h"
#include "system/devices/drive/ScsiResult.h"

namespace drive {

class ScsiTarget {
public:
    virtual ~ScsiTarget() = default;
    // Runs the command; at most command.data.size() bytes are moved.
    virtual ScsiResult Execute(const ScsiCommandView& command) = 0;
};

}  // namespace drive
