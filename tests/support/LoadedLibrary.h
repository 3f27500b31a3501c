// The library loaded and opened for a test, as a program finds it.
#pragma once

#include "system/exec/ExecInterface.h"
#include "tools/common/LibrarySession.h"

#include <gtest/gtest.h>

inline constexpr BPTR kTestSegList = kSessionSegList;
using LoadedLibrary = LibrarySession;
