// The version string as an object of its own, with one zero byte in front of
// it and one behind it, so that version tools find it in the library file.
#pragma once

#include "frame/base/BuildProfile.h"

#include <array>

inline constexpr std::size_t kVersionTagSize = kProfile.versionString.size() + 2;

constexpr std::array<char, kVersionTagSize> MakeVersionTag() {
    std::array<char, kVersionTagSize> tag{};
    for (std::size_t i = 0; i < kProfile.versionString.size(); ++i) tag[i + 1] = kProfile.versionString[i];
    return tag;
}

extern const std::array<char, kVersionTagSize> verstag;
