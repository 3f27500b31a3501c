/*
 * Returns RETURN_FAIL at once, with no set-up or other work.
 */
#include "frame/entries/os4/ProgramEntry.h"

LONG _start() { return RETURN_FAIL; }
