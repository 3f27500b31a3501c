// A data file of a disc image, open for reading at any offset. Reads are
// positioned (pread), so several readers may share one open file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace drive {

class ImageFile {
public:
    // Opens the file; throws ImageError (CannotOpen) with sheetName and line
    // as the place that named it.
    ImageFile(const std::filesystem::path& path, const std::string& sheetName, int line);
    ~ImageFile();
    ImageFile(ImageFile&& other) noexcept;
    ImageFile& operator=(ImageFile&& other) noexcept;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::uint64_t Size() const { return size_; }
    // Reads exactly destination.size() bytes at offset; false when the file
    // ends early or the read fails.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) const;

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace drive
