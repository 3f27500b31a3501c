// CDActive and CDCurrentTitle ask the drive's player; neither starts one.
#include "api/Api.h"
#include "api/PlayerAccess.h"
#include "api/TrackNumber.h"

#include <cstring>

namespace api {

LONG CDActive(const ApiCall& call, IOStdReq* request) {
    PlayerCommandBlock block{PLAYER_CMD_STATUS, 0, 0, 0};
    if (!SendToPlayer(call.base, request, &block)) return 0;
    // The player writes its 16-bit flag into the first two bytes of Param1.
    WORD playing;
    std::memcpy(&playing, &block.Param1, sizeof playing);
    return playing;
}

ULONG CDCurrentTitle(const ApiCall& call, IOStdReq* request) {
    tunavox::TocRecord toc;
    if (ReadTableOfContents(call, &toc, request) != 0) return 0;
    PlayerCommandBlock block{PLAYER_CMD_POSITION, 0, 0, 0};
    if (!SendToPlayer(call.base, request, &block)) return 0;
    return GetTrackNumber(&toc, block.Param1);
}

}  // namespace api
