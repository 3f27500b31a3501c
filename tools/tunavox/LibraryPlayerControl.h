// PlayerControl through tunavox.library's entries, on an opened drive.
#pragma once

#include "platform/Records.h"
#include "tools/common/LibraryDoor.h"
#include "tools/tunavox/PlayerControl.h"

namespace tunavox::tool {

class LibraryPlayerControl final : public PlayerControl {
public:
    LibraryPlayerControl(const LibraryDoor& library, IOStdReq* request) : library_(library), request_(request) {}

    LONG CDReadTOC(TocRecord& toc) override { return library_.CDReadTOC(&toc, request_); }
    LONG CDPlay(UBYTE firstTrack, UBYTE lastTrack) override { return library_.CDPlay(firstTrack, lastTrack, request_); }
    LONG CDPlayAddr(ULONG startFrame, ULONG endFrame) override {
        return library_.CDPlayAddr(startFrame, endFrame, request_);
    }
    LONG CDStop() override { return library_.CDStop(request_); }
    LONG CDResume(bool pause) override { return library_.CDResume(pause ? 1 : 0, request_); }
    bool CDActive() override { return library_.CDActive(request_) != 0; }
    LONG CDTitleTime(TitleTimeRecord& record) override { return library_.CDTitleTime(&record, request_); }
    LONG CDGetVolume(VolumeRecord& record) override { return library_.CDGetVolume(&record, request_); }
    LONG CDSetVolume(const VolumeRecord& record) override {
        VolumeRecord copy = record;
        return library_.CDSetVolume(&copy, request_);
    }

private:
    const LibraryDoor& library_;
    IOStdReq* request_;
};

}  // namespace tunavox::tool
