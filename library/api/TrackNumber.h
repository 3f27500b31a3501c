// GetTrackNumber: which track of a table of contents holds a frame address.
#pragma once

#include "platform/Records.h"
#include "tunavox/Records.h"

// The first track t (1 to TrackCount) whose frames StartLBA[t - 1] up to but
// not including StartLBA[t] hold the address, compared unsigned; 0 when no
// track holds it (below the first track, at the lead-out or beyond).
ULONG GetTrackNumber(const tunavox::TocRecord* toc, ULONG frame);
