// The MorphOS builds read the table of contents by calling CDReadTOC directly.
#include "api/ApiCall.h"
#include "drive/TableOfContents.h"

LONG ReadTableOfContents(const ApiCall& call, tunavox::TocRecord* toc, IOStdReq* request) {
    return CDReadTOC(call.base, toc, request);
}
