// The library's own base record behind the base a program opened, for the
// tests that look at the library's insides.
#pragma once

#include "frame/base/TunavoxBase.h"

inline TunavoxBase* TunavoxBaseOf(Library* base) { return reinterpret_cast<TunavoxBase*>(base); }
