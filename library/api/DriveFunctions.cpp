// The functions that talk to the drive alone, through the caller's request.
#include "api/Api.h"
#include "drive/DriveInquiry.h"
#include "drive/TableOfContents.h"

namespace api {

LONG CDEject(const ApiCall& call, IOStdReq* request) { return ::CDEject(call.base, request); }

LONG CDReadTOC(const ApiCall& call, tunavox::TocRecord* toc, IOStdReq* request) {
    return ::CDReadTOC(call.base, toc, request);
}

LONG CDInfo(const ApiCall& call, tunavox::DriveInfoRecord* info, IOStdReq* request) {
    return ::CDInfo(call.base, info, request);
}

}  // namespace api
