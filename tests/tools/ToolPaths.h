// Where this build tree's programs and the reference disc images are. They
// are defined in a source of their own, the one source of the tool suites
// that differs from tree to tree, so the compiler cache shares the rest.
#pragma once

namespace tunavox::tool {

extern const char* const kToolPath;
extern const char* const kMkdiscPath;
extern const char* const kDiscsDefault;

}  // namespace tunavox::tool
