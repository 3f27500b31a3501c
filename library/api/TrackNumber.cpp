#include "api/TrackNumber.h"

ULONG GetTrackNumber(const tunavox::TocRecord* toc, ULONG frame) {
    // The entries need not rise: the first interval that holds the frame wins.
    for (ULONG track = 1; track <= toc->TrackCount; ++track) {
        if (toc->StartLBA[track - 1] <= frame && frame < toc->StartLBA[track]) return track;
    }
    return 0;
}
