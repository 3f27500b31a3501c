// tunavox.library as a program of this build calls it: on AmigaOS 4 through
// the methods of its main interface, on MorphOS through its function table
// with the arguments in the emulated registers.
#pragma once

#include "frame/base/BuildProfile.h"
#include "system/exec/Libraries.h"
#include "tunavox/Interface.h"
#include "tunavox/RegisterCall.h"

class LibraryDoor {
public:
    explicit LibraryDoor(Library* base) : base_(base) {
        if (kOs4 && base_)
            main_ = reinterpret_cast<tunavox::TunavoxIFace*>(exec::GetInterface(base_, "main", 1, nullptr));
    }
    ~LibraryDoor() { exec::DropInterface(reinterpret_cast<Interface*>(main_)); }
    LibraryDoor(const LibraryDoor&) = delete;
    LibraryDoor& operator=(const LibraryDoor&) = delete;

    bool Open() const { return base_ && (!kOs4 || main_); }

    LONG CDEject(IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDEject(main_, request);
        return Vector<Slot::CDEject>(request);
    }
    LONG CDPlay(UBYTE firstTrack, UBYTE lastTrack, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDPlay(main_, firstTrack, lastTrack, request);
        return Vector<Slot::CDPlay>(firstTrack, lastTrack, request);
    }
    LONG CDResume(BOOL pause, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDResume(main_, pause, request);
        return Vector<Slot::CDResume>(pause, request);
    }
    LONG CDStop(IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDStop(main_, request);
        return Vector<Slot::CDStop>(request);
    }
    LONG CDJump(LONG frames, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDJump(main_, frames, request);
        return Vector<Slot::CDJump>(frames, request);
    }
    LONG CDActive(IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDActive(main_, request);
        return Vector<Slot::CDActive>(request);
    }
    ULONG CDCurrentTitle(IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDCurrentTitle(main_, request);
        return ULONG(Vector<Slot::CDCurrentTitle>(request));
    }
    LONG CDTitleTime(tunavox::TitleTimeRecord* record, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDTitleTime(main_, record, request);
        return Vector<Slot::CDTitleTime>(record, request);
    }
    LONG CDGetVolume(tunavox::VolumeRecord* record, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDGetVolume(main_, record, request);
        return Vector<Slot::CDGetVolume>(record, request);
    }
    LONG CDSetVolume(tunavox::VolumeRecord* record, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDSetVolume(main_, record, request);
        return Vector<Slot::CDSetVolume>(record, request);
    }
    LONG CDReadTOC(tunavox::TocRecord* toc, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDReadTOC(main_, toc, request);
        return Vector<Slot::CDReadTOC>(toc, request);
    }
    LONG CDInfo(tunavox::DriveInfoRecord* info, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDInfo(main_, info, request);
        return Vector<Slot::CDInfo>(info, request);
    }
    LONG CDPlayAddr(ULONG startFrame, ULONG endFrame, IOStdReq* request) const {
        if constexpr (kOs4) return main_->CDPlayAddr(main_, startFrame, endFrame, request);
        return Vector<Slot::CDPlayAddr>(startFrame, endFrame, request);
    }

private:
    using Slot = tunavox::Slot;
    static constexpr bool kOs4 = kProfile.platform == Platform::Os4;

    template <Slot S, typename... Values> LONG Vector(Values... values) const {
        return LONG(tunavox::CallVector<S>(base_, values...));
    }

    Library* base_;
    tunavox::TunavoxIFace* main_ = nullptr;
};
