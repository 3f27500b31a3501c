/*
 * Defines verstag as constant data, its characters fixed at compile time.
 */
#include "frame/VersionTag.h"

constinit const std::array<char, kVersionTagSize> verstag = MakeVersionTag();
