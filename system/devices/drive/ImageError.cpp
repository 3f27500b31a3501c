/*
 * Builds the text of an image error once, at construction, so that what() only returns a stored
 * string.
 */
#include "system/devices/drive/ImageError.h"

namespace drive {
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

ImageError::ImageError(ImageErrorCategory category, std::string file, int line, std::string detail, std::int64_t offset)
    : category_(category),
      file_(std::move(file)),
      line_(line),
      detail_(std::move(detail)),
      offset_(offset),
      message_(Compose(file_, line_, offset_, detail_)) {}

}  // namespace drive
