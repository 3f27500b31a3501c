/*
 * Turns the path macros the build defines into constants other sources link against.
 */
#include "ToolPaths.h"

namespace tunavox::tool {

const char* const kToolPath = TUNAVOX_TOOL_PATH;
const char* const kMkdiscPath = TUNAVOX_MKDISC_PATH;
const char* const kDiscsDefault = TUNAVOX_DISCS_DEFAULT;

}  // namespace tunavox::tool
