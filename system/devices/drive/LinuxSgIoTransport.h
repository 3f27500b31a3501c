// SG_IO on a device file of the host, e.g. /dev/sr0.
#pragma once

#include "system/devices/drive/SgIoTransport.h"

namespace drive {

class LinuxSgIoTransport final : public SgIoTransport {
public:
    ~LinuxSgIoTransport() override;
    int Open(const std::string& path) override;
    void Close() override;
    int Execute(sg_io_hdr_t& header) override;
    std::size_t TransferLimit() override;

private:
    int descriptor_ = -1;
};

}  // namespace drive
