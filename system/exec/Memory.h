// Memory. Every allocation can be made to fail for tests (FaultInjection.h).
#pragma once

#include "system/exec/Types.h"

#include <exec/exectags.h>
#include <exec/memory.h>

namespace exec {

// Memory or null; MEMF_CLEAR clears it (memory not cleared holds junk).
// Freeing with another size or call than the block was made with is fatal.
APTR AllocMem(ULONG byteSize, ULONG requirements);
void FreeMem(APTR memory, ULONG byteSize);  // accepts null
// Memory whose byte at offset from its start is aligned to alignment (a
// power of two); freed with FreeMem.
APTR AllocMemAligned(ULONG byteSize, ULONG requirements, ULONG alignment, ULONG offset);
// Memory that remembers its size. AllocVecTags takes the requirements from
// AVT_Type, an alignment from AVT_Alignment, and fills the block with the
// low byte of AVT_ClearWithValue.
APTR AllocVec(ULONG byteSize, ULONG requirements);
APTR AllocVecTags(ULONG byteSize, const TagItem* tags);
void FreeVec(APTR memory);  // accepts null

void CopyMem(CONST_APTR source, APTR destination, ULONG size);

// Bytes currently allocated through this file's routines; for leak tests.
std::uint64_t BytesInUse();

}  // namespace exec
