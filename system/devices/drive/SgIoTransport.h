// The one door of the host drive to Linux: a device file and ioctl(SG_IO).
// The real transport (LinuxSgIoTransport) opens /dev/srN; tests put a fake
// in its place that checks the sg_io_hdr it gets and answers from a script.
#pragma once

#include <scsi/sg.h>

#include <cstddef>
#include <string>

namespace drive {

class SgIoTransport {
public:
    virtual ~SgIoTransport() = default;
    // 0, or the errno of the failed open.
    virtual int Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // 0 once the kernel has run the command (its outcome is in the header),
    // or the errno of a refused ioctl.
    virtual int Execute(sg_io_hdr_t& header) = 0;
    // The most data bytes one SG_IO may move on the open device; 0 when the
    // host does not say.
    virtual std::size_t TransferLimit() = 0;
};

}  // namespace drive
