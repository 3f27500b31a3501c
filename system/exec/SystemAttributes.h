// What the processor reports about itself, as the system answers queries.
#pragma once

#include "system/exec/Types.h"

#include <exec/system.h>

namespace exec {

// Answers a system attribute query into data (size bytes); returns the
// number of bytes written, 0 for an unknown attribute.
ULONG NewGetSystemAttrs(APTR data, ULONG size, ULONG attribute, const TagItem* tags);

// Test controls: override what the processor reports, and count queries.
void SetHasAltivec(bool hasAltivec);
void ClearAltivecOverride();
unsigned SystemAttributeQueries();
void ResetSystemAttributeQueries();

}  // namespace exec
