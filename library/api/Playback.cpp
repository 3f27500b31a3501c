// CDPlay, CDPlayAddr, CDStop, CDResume and CDJump: each checks its
// arguments against a fresh table of contents where it needs the disc's
// layout, then hands the drive's player one command.
#include "api/Api.h"
#include "api/PlayerAccess.h"
#include "api/TrackNumber.h"
#include "frame/base/BuildProfile.h"

namespace api {
namespace {

// Plays start up to but not including end, starting the player if needed.
LONG PlayRange(TunavoxBase* base, IOStdReq* request, ULONG start, ULONG end) {
    PlayerCommandBlock block{PLAYER_CMD_PLAY, start, end, 0};
    return SendStartingPlayer(base, request, &block) ? tunavox::kResultOk : tunavox::kResultOpenFail;
}

// The frame a jump lands on: the position moved by frames, not below 0,
// and kept within the position's track, whose end is a valid target.
ULONG JumpTarget(const tunavox::TocRecord& toc, ULONG track, ULONG position, LONG frames) {
    ULONG target = position + static_cast<ULONG>(frames);
    if (static_cast<LONG>(target) < 0) target = 0;
    const ULONG trackStart = toc.StartLBA[track - 1];
    const ULONG trackEnd = toc.StartLBA[track];
    if (target < trackStart) return trackStart;
    if (target > trackEnd) return trackEnd;
    return target;
}

}  // namespace

LONG CDPlay(const ApiCall& call, UBYTE firstTrack, UBYTE lastTrack, IOStdReq* request) {
    tunavox::TocRecord toc;
    if (const LONG result = ReadTableOfContents(call, &toc, request); result != 0) return result;
    if (firstTrack == 0 || firstTrack > lastTrack || lastTrack > toc.TrackCount) return tunavox::kResultBadAddress;
    // From the start of the first track to the start of the track after the
    // last, which is the lead-out for the last track.
    return PlayRange(call.base, request, toc.StartLBA[firstTrack - 1], toc.StartLBA[lastTrack]);
}

LONG CDPlayAddr(const ApiCall& call, ULONG startFrame, ULONG endFrame, IOStdReq* request) {
    tunavox::TocRecord toc;
    if (const LONG result = ReadTableOfContents(call, &toc, request); result != 0) return result;
    if (startFrame > endFrame || startFrame < toc.StartLBA[0] || endFrame > toc.StartLBA[toc.TrackCount]) {
        return tunavox::kResultBadAddress;
    }
    return PlayRange(call.base, request, startFrame, endFrame);
}

// AmigaOS 4 stops the player and keeps it; the MorphOS builds end it.
LONG CDStop(const ApiCall& call, IOStdReq* request) {
    if constexpr (kProfile.platform == Platform::Os4) {
        PlayerCommandBlock block{PLAYER_CMD_STOP, 0, 0, 0};
        SendToPlayer(call.base, request, &block);
    } else {
        EndPlayer(call.base, request);
    }
    return tunavox::kResultOk;
}

LONG CDResume(const ApiCall& call, WORD pause, IOStdReq* request) {
    PlayerCommandBlock block{pause != 0 ? PLAYER_CMD_PAUSE : PLAYER_CMD_RESUME, 0, 0, 0};
    SendToPlayer(call.base, request, &block);
    return tunavox::kResultOk;
}

// The position query and the seek are two exchanges: another task's command
// may come between them.
LONG CDJump(const ApiCall& call, LONG frames, IOStdReq* request) {
    tunavox::TocRecord toc;
    if (ReadTableOfContents(call, &toc, request) != 0) return tunavox::kResultDiskChanged;
    const ULONG position = PlayerPosition(call.base, request);
    // No track holds the position: no player, or one without a range.
    const ULONG track = GetTrackNumber(&toc, position);
    if (track == 0) return tunavox::kResultOk;
    PlayerCommandBlock block{PLAYER_CMD_SEEK, JumpTarget(toc, track, position, frames), 0, 0};
    SendToPlayer(call.base, request, &block);
    return tunavox::kResultOk;
}

}  // namespace api
