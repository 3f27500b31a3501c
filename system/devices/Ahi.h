// The request of ahi.device, the system's audio device.
#pragma once

#include "system/exec/Io.h"

#include <devices/ahi.h>
