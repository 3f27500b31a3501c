// utility.library's main interface, as AmigaOS 4 callers reach it.
#pragma once

#include "system/utility/Utility.h"

#include <interfaces/utility.h>
