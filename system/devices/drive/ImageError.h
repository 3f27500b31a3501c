// The one error type of the disc-image loaders: what kind of fault, where it
// sits (file, line, byte offset) and what to do about it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace drive {

enum class ImageErrorCategory {
    CannotOpen,    // a sheet or data file is missing or unreadable
    Syntax,        // a line of the sheet does not parse
    Unsupported,   // well-formed, but a feature the image drive does not model
    BadLayout,     // the tracks and indices do not make a disc
    Truncated,     // a data file is shorter than the sheet or its header says
    BadAudioFile,  // a WAVE file that is not 16-bit stereo PCM at 44100 Hz
};

class ImageError : public std::exception {
public:
    // file: the sheet or data file at fault; line 0 and offset -1 when they
    // do not apply.
    ImageError(ImageErrorCategory category, std::string file, int line, std::string detail, std::int64_t offset = -1);

    ImageErrorCategory Category() const { return category_; }
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    std::int64_t Offset() const { return offset_; }
    const std::string& Detail() const { return detail_; }
    // "FILE:LINE: DETAIL" (or "FILE, byte OFFSET: DETAIL"), for people.
    const char* what() const noexcept override { return message_.c_str(); }

private:
    ImageErrorCategory category_;
    std::string file_;
    int line_;
    std::string detail_;
    std::int64_t offset_;
    std::string message_;
};

}  // namespace drive
