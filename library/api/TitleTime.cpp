// CDTitleTime: where the player's position lies in its track and on the
// disc, and how long both are, in frames.
#include "api/Api.h"
#include "api/PlayerAccess.h"
#include "api/TrackNumber.h"
#include "platform/Platform.h"

namespace api {
namespace {

// Differences in unsigned 32-bit arithmetic; a position in no track counts
// as position 0 for the disc fields and leaves the track fields 0.
void FillTitleTimes(const tunavox::TocRecord& toc, ULONG position, tunavox::TitleTimeRecord* times) {
    const ULONG track = GetTrackNumber(&toc, position);
    if (track == 0) {
        position = 0;
    } else {
        const ULONG trackStart = toc.StartLBA[track - 1];
        const ULONG trackEnd = toc.StartLBA[track];
        times->TrackPosition = position - trackStart;
        times->TrackRemaining = trackEnd - position;
        times->TrackLength = trackEnd - trackStart;
    }
    if (toc.TrackCount != 0) {
        const ULONG leadOut = toc.StartLBA[toc.TrackCount];
        times->DiscPosition = position;
        times->DiscRemaining = leadOut - position;
        times->DiscLength = leadOut - toc.StartLBA[0];
    }
}

}  // namespace

LONG CDTitleTime(const ApiCall& call, tunavox::TitleTimeRecord* record, IOStdReq* request) {
    platform::ClearMem(call.base, record, sizeof *record);
    tunavox::TocRecord toc;
    if (ReadTableOfContents(call, &toc, request) != 0) return tunavox::kResultDiskChanged;
    FillTitleTimes(toc, PlayerPosition(call.base, request), record);
    return tunavox::kResultOk;
}

}  // namespace api
