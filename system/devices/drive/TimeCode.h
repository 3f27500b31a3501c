// Disc times as sheets write them: "mm:ss:ff" with 75 frames to the second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drive {

// Frames of "mm:ss:ff" (seconds below 60, frames below 75), or nothing when
// the text is not such a time. Minutes may have more than two digits.
std::optional<std::uint32_t> ParseMsf(std::string_view text);

// "mm:ss:ff" of a frame count.
std::string FormatMsf(std::uint32_t frames);

}  // namespace drive
