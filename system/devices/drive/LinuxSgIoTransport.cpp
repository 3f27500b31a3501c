#include "system/devices/drive/LinuxSgIoTransport.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

namespace drive {
namespace {

// The queue's max_segments, from sysfs; 0 when it cannot be read.
std::size_t QueueMaxSegments(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISBLK(status.st_mode)) return 0;
    const std::string path = "/sys/dev/block/" + std::to_string(major(status.st_rdev)) + ":" +
                             std::to_string(minor(status.st_rdev)) + "/queue/max_segments";
    std::size_t segments = 0;
    std::ifstream(path) >> segments;
    return segments;
}

}  // namespace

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

// SG_IO on /dev/srN fails (EIO) a transfer above the queue's max_hw_sectors.
// SG_GET_RESERVED_SIZE there reports the queue's max_sectors (max_sectors_kb
// in sysfs: the size the kernel keeps its own reads within, never above
// max_hw_sectors, and 120 KiB behind many USB bridges), lowered by any
// reserved size set with SG_SET_RESERVED_SIZE. It is the safe choice of the
// two and needs no sysfs path. The kernel also maps the buffer into at most
// max_segments pieces: one per page at worst, one more when the buffer does
// not start on a page.
std::size_t LinuxSgIoTransport::TransferLimit() {
    int reserved = 0;
    if (descriptor_ < 0 || ::ioctl(descriptor_, SG_GET_RESERVED_SIZE, &reserved) < 0 || reserved <= 0) return 0;
    std::size_t limit = std::size_t(reserved);
    const std::size_t segments = QueueMaxSegments(descriptor_);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (segments > 1 && page > 0) limit = std::min(limit, (segments - 1) * std::size_t(page));
    return limit;
}

}  // namespace drive
