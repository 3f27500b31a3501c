// Helpers shared by the drive-device suites: a temporary folder, the shared
// images made by others, small files written on the fly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace drivetest {

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-drive-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The folder of images made by others; ctest sets TUNAVOX_DISCS_DIR.
inline std::filesystem::path DiscsDir() {
    const char* dir = std::getenv("TUNAVOX_DISCS_DIR");
    if (dir == nullptr) throw std::runtime_error("TUNAVOX_DISCS_DIR is not set; run the suite through ctest");
    return dir;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), std::streamsize(bytes.size()));
    if (!stream) throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// READ CD of CD-DA frames, user data only, as the library sends it.
inline std::vector<std::uint8_t> ReadCd(std::uint32_t lba, std::uint8_t frames) {
    const auto byte = [lba](int shift) { return std::uint8_t(lba >> shift); };
    return {0xBE, 0x04, byte(24), byte(16), byte(8), byte(0), 0, 0, frames, 0x10, 0, 0};
}

}  // namespace drivetest
