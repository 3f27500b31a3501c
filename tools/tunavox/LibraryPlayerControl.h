// PlayerControl through tunavox.library's entries, on an opened drive.
#pragma once

#include "system/exec/Io.h"
#include "tools/common/LibraryDoor.h"
#include "tools/tunavox/PlayerControl.h"

namespace tunavox::tool {

// Passes each call to the library with the one request given at construction and returns the
// library's result unchanged. Both library and request are borrowed, so they must outlive this
// object.
class LibraryPlayerControl final : public PlayerControl {
public:
    LibraryPlayerControl(const LibraryDoor& library, IOStdReq* request) : library_(library), request_(request) {}

    LONG CDReadTOC(TocRecord& toc) override { return library_.Call<Slot::CDReadTOC>(&toc, request_); }
    LONG CDPlay(UBYTE firstTrack, UBYTE lastTrack) override {
        return library_.Call<Slot::CDPlay>(firstTrack, lastTrack, request_);
    }
    LONG CDPlayAddr(ULONG startFrame, ULONG endFrame) override {
        return library_.Call<Slot::CDPlayAddr>(startFrame, endFrame, request_);
    }
    LONG CDStop() override { return library_.Call<Slot::CDStop>(request_); }
    // The flag travels as a number: true sends 1 and false sends 0, ahead of the request.
    LONG CDResume(bool pause) override { return library_.Call<Slot::CDResume>(pause ? 1 : 0, request_); }
    bool CDActive() override { return library_.Call<Slot::CDActive>(request_) != 0; }
    LONG CDTitleTime(TitleTimeRecord& record) override { return library_.Call<Slot::CDTitleTime>(&record, request_); }
    LONG CDGetVolume(VolumeRecord& record) override { return library_.Call<Slot::CDGetVolume>(&record, request_); }
    LONG CDSetVolume(const VolumeRecord& record) override {
        // The entry is given a pointer to a mutable record, so it gets a copy; the caller's const
        // record stays as it is, whatever is written there.
        VolumeRecord copy = record;
        return library_.Call<Slot::CDSetVolume>(&copy, request_);
    }

private:
    const LibraryDoor& library_;
    IOStdReq* request_;
};

}  // namespace tunavox::tool
