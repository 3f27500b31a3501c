// What every API function receives besides its arguments: the library base
// and, in the AmigaOS 4 build, the main interface on which the call came in.
#pragma once

#include "platform/Records.h"
#include "tunavox/Records.h"

struct TunavoxBase;

struct ApiCall {
    TunavoxBase* base;
    Interface* arrivedOn;  // AmigaOS 4: the caller's main interface; null in the MorphOS builds
};

// The table of contents for a function that needs the disc's layout: the
// AmigaOS 4 build reads it through the CDReadTOC slot of the interface the
// call came in on, the MorphOS builds call CDReadTOC directly.
LONG ReadTableOfContents(const ApiCall& call, tunavox::TocRecord* toc, IOStdReq* request);
