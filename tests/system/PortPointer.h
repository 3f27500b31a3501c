// A message port the test owns: deleted when the pointer goes.
#pragma once

#include "system/exec/Ports.h"

#include <memory>

namespace tunavox::test {

struct PortDeleter {
    void operator()(MsgPort* port) const { exec::DeleteMsgPort(port); }
};
using PortPointer = std::unique_ptr<MsgPort, PortDeleter>;

}  // namespace tunavox::test
