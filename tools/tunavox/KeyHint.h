// The line of keys the terminal player shows once at its start, broken to
// the terminal's width.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tunavox::tool {

// The keys as lines of at most `columns` columns. Lines break between keys;
// a key too long for a line of its own breaks between words.
std::vector<std::string> KeyHintLines(std::size_t columns);

}  // namespace tunavox::tool
