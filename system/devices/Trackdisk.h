// Trackdisk commands and errors that CD drives' devices share.
#pragma once

#include "system/exec/Io.h"

#include <devices/trackdisk.h>
