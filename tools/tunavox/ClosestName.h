// The name a person most likely meant when they mistyped one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tunavox::tool {

// The candidate nearest to `typed` by edit distance, or empty when none is
// near enough to be a plausible typo.
std::string ClosestName(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace tunavox::tool
