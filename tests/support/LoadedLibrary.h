// The library loaded and opened for a test, as a program finds it.
#pragma once

#include "system/exec/ExecInterface.h"
#include "tools/common/LibrarySession.h"

#include <gtest/gtest.h>

// The segment list the tests that load the library from its tag hand it,
// and expect back on expunge.
inline constexpr BPTR kTestSegList = 0x5E61157;
using LoadedLibrary = LibrarySession;
