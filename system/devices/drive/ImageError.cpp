#include "system/devices/drive/ImageError.h"

namespace drive {

const char* CategoryName(ImageErrorCategory category) {
    switch (category) {
        case ImageErrorCategory::CannotOpen: return "cannot open";
        case ImageErrorCategory::Syntax: return "syntax error";
        case ImageErrorCategory::Unsupported: return "unsupported";
        case ImageErrorCategory::BadLayout: return "bad layout";
        case ImageErrorCategory::Truncated: return "truncated";
        case ImageErrorCategory::BadAudioFile: return "bad audio file";
    }
    return "error";
}

namespace {

// Appends piece by piece (GCC 12 warns falsely about chained + of strings).
std::string Compose(const std::string& file, int line, std::int64_t offset, const std::string& detail) {
    std::string message = file;
    if (line > 0) message.append(":").append(std::to_string(line));
    if (offset >= 0) message.append(", byte ").append(std::to_string(offset));
    if (!message.empty()) message.append(": ");
    return message.append(detail);
}

}  // namespace

ImageError::ImageError(ImageErrorCategory category, std::string file, int line, std::string detail,
                       std::int64_t offset)
    : category_(category),
      file_(std::move(file)),
      line_(line),
      detail_(std::move(detail)),
      offset_(offset),
      message_(Compose(file_, line_, offset_, detail_)) {}

}  // namespace drive
