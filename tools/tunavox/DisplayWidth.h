// How many terminal columns UTF-8 text takes: most characters take one,
// East Asian wide ones two, combining marks none. Text from a disc may hold
// any of them, so the tool fits its lines by columns rather than bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunavox::tool {

// The columns `text` takes. A byte that does not start a well-formed UTF-8
// character takes one column (a terminal shows a replacement character);
// control characters take none.
std::size_t DisplayWidth(std::string_view text);

// The longest start of `text` that takes at most `columns` columns; it
// never splits a character nor parts a mark from the one it combines with.
std::string CutToWidth(std::string_view text, std::size_t columns);

}  // namespace tunavox::tool
