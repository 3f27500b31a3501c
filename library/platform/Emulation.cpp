/*
 * Passes on exec::EmulHandle() by reference, so callers get no copy.
 */
#include "platform/Emulation.h"

namespace platform {

const EmulRegisters& CallerRegisters() { return *exec::EmulHandle(); }

}  // namespace platform
