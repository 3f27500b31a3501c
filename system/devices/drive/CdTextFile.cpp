/*
 * Reads the whole file into memory, tells its form from the remainder of its size by 18, and
 * strips the header or the trailing zero so that bare packs are left. The size is bounded before
 * the buffer is made, and emptiness is checked after the stripping, since a header alone or a
 * single zero byte leaves nothing.
 */
#include "system/devices/drive/CdTextFile.h"

#include "system/devices/drive/CdTextPacks.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/ImageFile.h"

namespace drive {
namespace {

constexpr std::size_t kHeaderBytes = 4;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& detail) {
    throw ImageError(ImageErrorCategory::Syntax, path.string(), 0, detail + "; a CD-Text file holds 18-byte packs");
}

}  // namespace

std::vector<std::uint8_t> LoadCdTextFile(const std::filesystem::path& path, const std::string& sheetName, int line) {
    const ImageFile file(path, sheetName, line);
    const std::uint64_t size = file.Size();
    if (size > kCdTextMaxPacks * kCdTextPackBytes + kHeaderBytes) Refuse(path, "the file is too large");
    std::vector<std::uint8_t> bytes(size);
    if (!file.ReadAt(0, bytes)) {
        throw ImageError(ImageErrorCategory::CannotOpen, path.string(), 0, "the file cannot be read");
    }
    switch (size % kCdTextPackBytes) {
    case 0: break;
    case 1:
        if (bytes.back() != 0) Refuse(path, "the byte after the last pack is not zero");
        bytes.pop_back();
        break;
    case kHeaderBytes:
        // The first two bytes, high byte first, count what follows them: a file of 40 bytes holds
        // two packs and must say 38 here.
        if (((std::size_t(bytes[0]) << 8) | bytes[1]) != size - 2 || bytes[2] != 0 || bytes[3] != 0) {
            Refuse(path, "the header's length is not the file's");
        }
        bytes.erase(bytes.begin(), bytes.begin() + kHeaderBytes);
        break;
    default: Refuse(path, "the size is " + std::to_string(size) + " bytes");
    }
    if (bytes.empty()) Refuse(path, "the file holds no pack");
    if (bytes.size() > kCdTextMaxPacks * kCdTextPackBytes) Refuse(path, "the file holds more than 2048 packs");
    return bytes;
}

}  // namespace drive
