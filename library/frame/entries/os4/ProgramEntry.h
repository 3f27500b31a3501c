// The program entry of the AmigaOS 4 library file: started as a command, the
// file does nothing and fails.
#pragma once

#include "platform/Records.h"

LONG _start();
