// A pointer as the data of a tag item, as callers of the system pass one.
#pragma once

#include <cstdint>

namespace tunavox::test {

inline std::uintptr_t TagData(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace tunavox::test
