/*
 * Passes library code's register-file and guest-address requests on to exec's emulation layer.
 */
#include "platform/Emulation.h"

namespace platform {

const EmulRegisters& CallerRegisters() { return *exec::EmulHandle(); }
void* HostAddress(ULONG guestAddress) { return exec::HostAddress(guestAddress); }

}  // namespace platform
