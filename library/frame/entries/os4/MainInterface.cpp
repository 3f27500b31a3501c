// The main interface's methods, one thin C function for each function of the
// list: each passes its arguments on to the routine bound to its slot.
#include "frame/entries/os4/MainInterface.h"

// Index counts from the first argument after the interface, so 0 is the one that follows self.
#define TUNAVOX_ARGUMENT(name, index) os4::MethodArgument<tunavox::Slot::name, index>
// Result and parameter types are derived from the slot, so a definition keeps matching its
// declaration when the bound routine's signature changes.
#define TUNAVOX_DEFINE_1(name)                                                                                         \
    binding::ResultOf<tunavox::Slot::name> _Tunavox_##name(tunavox::TunavoxIFace* self, TUNAVOX_ARGUMENT(name, 0) a) { \
        return os4::Method<tunavox::Slot::name>::Call(self, a);                                                        \
    }
#define TUNAVOX_DEFINE_2(name)                                                                                       \
    binding::ResultOf<tunavox::Slot::name> _Tunavox_##name(tunavox::TunavoxIFace* self, TUNAVOX_ARGUMENT(name, 0) a, \
                                                           TUNAVOX_ARGUMENT(name, 1) b) {                            \
        return os4::Method<tunavox::Slot::name>::Call(self, a, b);                                                   \
    }
#define TUNAVOX_DEFINE_3(name)                                                                                         \
    binding::ResultOf<tunavox::Slot::name> _Tunavox_##name(tunavox::TunavoxIFace* self, TUNAVOX_ARGUMENT(name, 0) a,   \
                                                           TUNAVOX_ARGUMENT(name, 1) b, TUNAVOX_ARGUMENT(name, 2) c) { \
        return os4::Method<tunavox::Slot::name>::Call(self, a, b, c);                                                  \
    }
// Pastes the arity onto the macro name: (CDPlay, 3) becomes TUNAVOX_DEFINE_3(CDPlay). An arity
// outside 1 to 3 needs a new macro above, or it fails to compile.
#define TUNAVOX_DEFINE_MAIN_METHOD(name, arity) TUNAVOX_DEFINE_##arity(name)

extern "C" {
// Expands to one definition per listed method, with C linkage as declared in the header, whose
// kMethod takes their addresses for the vector table.
TUNAVOX_MAIN_METHODS(TUNAVOX_DEFINE_MAIN_METHOD)
}
