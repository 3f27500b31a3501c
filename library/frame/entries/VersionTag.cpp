/*
 * Defines the zero-framed version string; the header's extern makes it linkable.
 */
#include "frame/entries/VersionTag.h"

constinit const std::array<char, kVersionTagSize> verstag = MakeVersionTag();
