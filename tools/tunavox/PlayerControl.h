// The library's playback functions for one drive, as a small interface, so
// the player's logic and its screens can be tested without a drive. Each
// method is the library function of the same name with the drive request
// bound; results are the library's.
#pragma once

#include "system/exec/Types.h"
#include "tunavox/Records.h"

namespace tunavox::tool {

class PlayerControl {
public:
    virtual ~PlayerControl() = default;

    virtual LONG CDReadTOC(TocRecord& toc) = 0;
    virtual LONG CDPlay(UBYTE firstTrack, UBYTE lastTrack) = 0;
    virtual LONG CDPlayAddr(ULONG startFrame, ULONG endFrame) = 0;
    virtual LONG CDStop() = 0;
    virtual LONG CDResume(bool pause) = 0;
    virtual bool CDActive() = 0;
    virtual LONG CDTitleTime(TitleTimeRecord& record) = 0;
    virtual LONG CDGetVolume(VolumeRecord& record) = 0;
    virtual LONG CDSetVolume(const VolumeRecord& record) = 0;
};

}  // namespace tunavox::tool
