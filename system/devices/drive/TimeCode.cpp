/*
 * Converts between minutes:seconds:frames text and a plain count of frames. ParseMsf splits at the
 * first two colons and has ParseField check each part, and a bad part makes the whole result
 * nullopt. Neither direction adds an offset to the count.
 */
#include "system/devices/drive/TimeCode.h"

#include "system/devices/drive/DiscImage.h"

#include <cstdio>

namespace drive {
namespace {

// The digit limit, at most 4 here, also keeps value from overflowing.
std::optional<std::uint32_t> ParseField(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint32_t(c - '0');
    }
    return value;
}

}  // namespace

std::optional<std::uint32_t> ParseMsf(std::string_view text) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto minutes = ParseField(text.substr(0, first), 4);
    const auto seconds = ParseField(text.substr(first + 1, second - first - 1), 2);
    // A third colon ends up in this part and fails the digit test.
    const auto frames = ParseField(text.substr(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= kFramesPerSecond) return std::nullopt;
    // With 75 frames to the second, 01:02:03 is 62 * 75 + 3 = 4653.
    return (*minutes * 60 + *seconds) * kFramesPerSecond + *frames;
}

std::string FormatMsf(std::uint32_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(frames / (60 * kFramesPerSecond)),
                  unsigned(frames / kFramesPerSecond % 60), unsigned(frames % kFramesPerSecond));
    return text;
}

}  // namespace drive
