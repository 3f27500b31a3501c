/*
 * Finds the sample bytes of a WAVE file by walking its RIFF chunks, and refuses formats other than
 * CD audio. The walk checks the RIFF header, then steps from chunk to chunk until it meets the
 * data chunk, which counts only after a fmt chunk has passed the check. Problems leave as
 * ImageError with a byte offset where one is known; the overload for sheets catches that error and
 * rewords it for the sheet's line. The samples themselves are not read.
 */
#include "system/devices/drive/WaveFile.h"

#include "system/devices/drive/ImageError.h"

#include <array>

namespace drive {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t LoadLittle16(const std::uint8_t* bytes) { return std::uint16_t(bytes[0] | (bytes[1] << 8)); }
std::uint32_t LoadLittle32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[3]) << 24);
}

// Serves a single Read call. It keeps a reference to the file, which must outlive it, and a copy
// of the path for error texts.
class WaveReader {
public:
    explicit WaveReader(const ImageFile& file) : file_(file), name_(file.Path().string()) {}

    WaveData Read() {
        CheckRiffHeader();
        bool haveFormat = false;
        // Chunks start behind the 12 bytes of "RIFF", the size and "WAVE". Fewer than 8 bytes left
        // at the end cannot hold a chunk header and end the walk.
        for (std::uint64_t at = 12; at + 8 <= file_.Size();) {
            std::array<std::uint8_t, 8> header{};
            Require(file_.ReadAt(at, header), at, "cannot read chunk header");
            const std::string id(reinterpret_cast<const char*>(header.data()), 4);
            const std::uint64_t size = LoadLittle32(header.data() + 4);
            // Positions are 64 bits wide, so adding a 32-bit chunk size near its maximum does not
            // wrap around.
            const std::uint64_t body = at + 8;
            if (id == "fmt ") {
                CheckFormat(body, size);
                haveFormat = true;
            } else if (id == "data") {
                if (!haveFormat) Fail(ImageErrorCategory::BadAudioFile, at, "data chunk comes before the fmt chunk");
                // The loop condition guarantees that body is not past the end of the file, so the
                // subtraction in the message cannot go below zero.
                if (body + size > file_.Size()) {
                    Fail(ImageErrorCategory::Truncated, at,
                         "data chunk announces " + std::to_string(size) + " bytes but the file ends after " +
                             std::to_string(file_.Size() - body) + "; the file was cut short");
                }
                return {body, size};
            }
            // An odd chunk has one pad byte: a chunk at 12 with 5 bytes of content has its body at
            // 20, and the next chunk starts at 26.
            at = body + size + (size & 1);  // chunks are padded to even sizes
        }
        // The offset -1 stands for no particular place; the sheet overload then leaves out the "at
        // byte" part.
        Fail(ImageErrorCategory::BadAudioFile, -1, "no data chunk; the file holds no samples");
    }

private:
    void CheckRiffHeader() {
        std::array<std::uint8_t, 12> header{};
        if (file_.Size() < header.size() || !file_.ReadAt(0, header) ||
            std::string(reinterpret_cast<const char*>(header.data()), 4) != "RIFF" ||
            std::string(reinterpret_cast<const char*>(header.data() + 8), 4) != "WAVE") {
            Fail(ImageErrorCategory::BadAudioFile, 0, "not a RIFF WAVE file");
        }
    }

    void CheckFormat(std::uint64_t at, std::uint64_t size) {
        std::array<std::uint8_t, 26> format{};
        if (size < 16) Fail(ImageErrorCategory::BadAudioFile, at, "fmt chunk too short");
        // 26 bytes reach just past the first two bytes of the sub-format GUID, which hold the real
        // format tag. Shorter chunks are read only up to the 16 bytes of the plain PCM layout.
        Require(file_.ReadAt(at, std::span(format).first(size >= 26 ? 26 : 16)), at, "cannot read fmt chunk");
        std::uint16_t tag = LoadLittle16(&format[0]);
        // An extensible chunk shorter than 26 bytes keeps the tag 0xFFFE and is refused below.
        if (tag == kFormatExtensible && size >= 26) tag = LoadLittle16(&format[24]);  // sub-format GUID
        const std::uint16_t channels = LoadLittle16(&format[2]);
        const std::uint32_t rate = LoadLittle32(&format[4]);
        const std::uint16_t bits = LoadLittle16(&format[14]);
        if (tag != kFormatPcm || channels != 2 || rate != 44100 || bits != 16) {
            Fail(ImageErrorCategory::BadAudioFile, at,
                 "format " + std::to_string(tag) + ", " + std::to_string(channels) + " channels, " +
                     std::to_string(rate) + " Hz, " + std::to_string(bits) +
                     " bits; CD audio must be PCM, 2 channels, 44100 Hz, 16 bits: convert the file first");
        }
    }

    void Require(bool ok, std::uint64_t at, const std::string& what) {
        if (!ok) Fail(ImageErrorCategory::Truncated, std::int64_t(at), what);
    }

    [[noreturn]] void Fail(ImageErrorCategory category, std::int64_t at, const std::string& what) {
        throw ImageError(category, name_, 0, what, at);
    }

    const ImageFile& file_;
    std::string name_;
};

}  // namespace

WaveData ReadWaveLayout(const ImageFile& file) { return WaveReader(file).Read(); }

WaveData ReadWaveLayout(const ImageFile& file, const std::string& sheetName, int line) {
    try {
        return ReadWaveLayout(file);
    } catch (const ImageError& error) {
        // The new error's position is the sheet's line, so the byte offset within the WAVE file
        // moves into the text. The category is kept for callers that tell errors apart by it.
        const std::string where = error.Offset() >= 0 ? " at byte " + std::to_string(error.Offset()) : "";
        throw ImageError(error.Category(), sheetName, line,
                         "WAVE file '" + file.Path().string() + "'" + where + ": " + error.Detail());
    }
}

}  // namespace drive
