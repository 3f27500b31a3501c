// The sense data a drive returns with CHECK CONDITION, as far as the library
// reads it: the INFORMATION field, which after a failed read names the first
// block the drive did not read. Fixed format (response codes 0x70, 0x71) and
// descriptor format (0x72, 0x73) with an information descriptor.
#pragma once

#include "platform/Records.h"

// The INFORMATION field of the first length bytes of sense, when the drive
// marks it valid and it fits 32 bits; false otherwise. Reads no byte at or
// past length.
bool FindSenseInformation(const UBYTE* sense, ULONG length, ULONG* information);
