// The thirteen functions of the library as its entry tables reach them:
// each takes the call (base, and the interface it came in on) first, then
// its arguments as the public interface declares them. Results are the
// values the functions return, which the tables narrow to the declared width.
#pragma once

#include "api/ApiCall.h"

namespace api {

// Drive only.
LONG CDEject(const ApiCall& call, IOStdReq* request);
LONG CDReadTOC(const ApiCall& call, tunavox::TocRecord* toc, IOStdReq* request);
LONG CDInfo(const ApiCall& call, tunavox::DriveInfoRecord* info, IOStdReq* request);

// Play, stop, pause and seek.
LONG CDPlay(const ApiCall& call, UBYTE firstTrack, UBYTE lastTrack, IOStdReq* request);
LONG CDPlayAddr(const ApiCall& call, ULONG startFrame, ULONG endFrame, IOStdReq* request);
LONG CDStop(const ApiCall& call, IOStdReq* request);
LONG CDResume(const ApiCall& call, WORD pause, IOStdReq* request);
LONG CDJump(const ApiCall& call, LONG frames, IOStdReq* request);

// Status, position, times and volume.
LONG CDActive(const ApiCall& call, IOStdReq* request);
ULONG CDCurrentTitle(const ApiCall& call, IOStdReq* request);
LONG CDTitleTime(const ApiCall& call, tunavox::TitleTimeRecord* record, IOStdReq* request);
LONG CDGetVolume(const ApiCall& call, tunavox::VolumeRecord* record, IOStdReq* request);
LONG CDSetVolume(const ApiCall& call, tunavox::VolumeRecord* record, IOStdReq* request);

}  // namespace api
