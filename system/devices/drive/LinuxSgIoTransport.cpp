#include "system/devices/drive/LinuxSgIoTransport.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace drive {

LinuxSgIoTransport::~LinuxSgIoTransport() { Close(); }

// Non-blocking, so that a drive without a disc opens too. Read-write when
// allowed: Linux lets START STOP UNIT (eject) through only on a writable
// descriptor unless the caller has CAP_SYS_RAWIO.
int LinuxSgIoTransport::Open(const std::string& path) {
    Close();
    descriptor_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    return descriptor_ < 0 ? errno : 0;
}

void LinuxSgIoTransport::Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

int LinuxSgIoTransport::Execute(sg_io_hdr_t& header) {
    while (::ioctl(descriptor_, SG_IO, &header) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace drive
