// The thirteen functions of the library as its entry tables reach them:
// each takes the call (base, and the interface it came in on) first, then
// its arguments as the public interface declares them.
#pragma once

#include "api/ApiCall.h"

namespace api {

LONG CDEject(const ApiCall& call, IOStdReq* request);
LONG CDReadTOC(const ApiCall& call, tunavox::TocRecord* toc, IOStdReq* request);
LONG CDInfo(const ApiCall& call, tunavox::DriveInfoRecord* info, IOStdReq* request);

}  // namespace api
