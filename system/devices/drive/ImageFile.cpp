/*
 * Owns one file descriptor from constructor to destructor and reads from it at explicit offsets.
 * Moving hands the descriptor over and leaves -1 behind, which the destructor and the move
 * assignment take as nothing to close.
 */
#include "system/devices/drive/ImageFile.h"

#include "system/devices/drive/ImageError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace drive {

ImageFile::ImageFile(const std::filesystem::path& path, const std::string& sheetName, int line) : path_(path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (descriptor_ < 0) {
        throw ImageError(ImageErrorCategory::CannotOpen, sheetName, line,
                         "cannot open data file '" + path.string() + "': " + std::strerror(errno) +
                             "; check the name on this line and that the file lies where it says");
    }
    // The 64-bit calls keep images above 2 GiB readable on the 32-bit build.
    struct stat64 status {};
    if (::fstat64(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        // The destructor does not run when the constructor throws, so the descriptor has to be
        // closed here.
        descriptor_ = -1;
        throw ImageError(ImageErrorCategory::CannotOpen, sheetName, line,
                         "data file '" + path.string() + "' is not a regular file");
    }
    size_ = std::uint64_t(status.st_size);
}

ImageFile::~ImageFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

ImageFile::ImageFile(ImageFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, or its descriptor would leak.
        if (descriptor_ >= 0) ::close(descriptor_);
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

// Repeats short reads until the span is full: if 3000 of 4096 bytes arrive, the next call asks for
// 1096 at offset + 3000. On false the start of the destination may already be overwritten. An
// empty span succeeds without a read.
bool ImageFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) const {
    std::size_t done = 0;
    while (done < destination.size()) {
        const ssize_t got =
            ::pread64(descriptor_, destination.data() + done, destination.size() - done, off64_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

}  // namespace drive
