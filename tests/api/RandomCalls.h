// Random calls of the thirteen functions with random arguments, each checked
// against what the function may answer on a drive whose disc layout is
// known. Shared by the stress suite and the soak program; a fault is handed
// to the caller's Report with the task, its seed and the call that gave it.
#pragma once

#include "system/exec/Io.h"
#include "tools/common/LibraryDoor.h"
#include "tools/common/ProgramSystem.h"
#include "tunavox/Functions.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace stress {

using tunavox::Slot;

// splitmix64: deterministic per seed, cheap, and good enough to spread
// arguments over every case.
class Numbers {
public:
    explicit Numbers(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    ULONG Below(ULONG bound) { return ULONG(Next() % bound); }
    bool OneIn(ULONG n) { return Below(n) == 0; }

private:
    std::uint64_t state_;
};

// The seed of one task of a run.
inline std::uint64_t TaskSeed(std::uint64_t runSeed, unsigned task) {
    return Numbers(runSeed ^ (std::uint64_t(task + 1) << 32)).Next();
}

// A disc's table of contents as the functions must report it: the start of
// every track, then the lead-out.
struct DiscLayout {
    std::vector<ULONG> starts;

    ULONG TrackCount() const { return ULONG(starts.size() - 1); }
    ULONG LeadOut() const { return starts.back(); }
    ULONG First() const { return starts.front(); }
    // The track that holds the frame, or 0.
    ULONG TrackOf(ULONG frame) const {
        for (ULONG t = 1; t <= TrackCount(); ++t) {
            if (starts[t - 1] <= frame && frame < starts[t]) return t;
        }
        return 0;
    }
};

// Volumes are written in pairs whose left byte is the right byte with this
// pattern applied, so a pair read back torn (one byte of each of two writes)
// shows; 255, 255 is a new player's and never written.
inline constexpr UBYTE kVolumePairing = 0x5A;

using Report = std::function<void(const std::string& fault)>;

// What one task calls on one drive.
struct Target {
    IOStdReq* request;       // opened on a drive with the disc of `disc`
    const DiscLayout* disc;  // that disc
    IOStdReq* eject;         // opened on a drive without a disc
    IOStdReq* unopened;      // never opened: no device
};

class RandomCaller {
public:
    RandomCaller(const LibraryDoor& door, Target target, std::uint64_t seed, std::string who, Report report)
        : door_(door), target_(target), numbers_(seed), who_(std::move(who)), report_(std::move(report)) {}

    // One call of a random function; one in sixteen on the request without a
    // device, whose answers are fixed.
    void CallOnce() {
        ++calls_;
        const tunavox::Slot slot = tunavox::kFunctions[numbers_.Below(tunavox::kFunctionCount)].slot;
        if (numbers_.OneIn(16) && slot != tunavox::Slot::CDEject && slot != tunavox::Slot::CDInfo) {
            CallWithoutDevice(slot);
        } else {
            CallOnDrive(slot);
        }
    }

    unsigned long Calls() const { return calls_; }

    // Checks that hold whoever else calls: the position lies on the disc,
    // the track fields add up, the status is a truth value.
    static void CheckStatus(const LibraryDoor& door, IOStdReq* request, const DiscLayout& disc, const Report& fail) {
        CheckTitleTime(door, request, disc, fail);
        const LONG active = door.Call<Slot::CDActive>(request);
        if (active != 0 && active != 1) fail("CDActive gave " + std::to_string(active));
        const ULONG title = door.Call<Slot::CDCurrentTitle>(request);
        if (title > disc.TrackCount()) fail("CDCurrentTitle gave track " + std::to_string(title));
    }

    static void CheckTitleTime(const LibraryDoor& door, IOStdReq* request, const DiscLayout& disc, const Report& fail) {
        tunavox::TitleTimeRecord t{};
        const LONG result = door.Call<Slot::CDTitleTime>(&t, request);
        if (result != 0) return fail("CDTitleTime gave " + std::to_string(result));
        const std::string fields = " in " + std::to_string(t.TrackPosition) + " " + std::to_string(t.TrackRemaining) +
                                   " " + std::to_string(t.TrackLength) + " " + std::to_string(t.DiscPosition) + " " +
                                   std::to_string(t.DiscRemaining) + " " + std::to_string(t.DiscLength);
        if (t.DiscLength != disc.LeadOut() - disc.First()) fail("CDTitleTime: DiscLength wrong" + fields);
        if (t.DiscPosition + t.DiscRemaining != disc.LeadOut())
            fail("CDTitleTime: DiscPosition + DiscRemaining is not the lead-out" + fields);
        if (t.TrackPosition + t.TrackRemaining != t.TrackLength)
            fail("CDTitleTime: TrackPosition + TrackRemaining is not TrackLength" + fields);
        const ULONG track = disc.TrackOf(t.DiscPosition);
        if (t.TrackLength == 0) {
            // A position in no track reads as position 0 with no track fields.
            if (t.DiscPosition != 0 || t.TrackPosition != 0 || t.TrackRemaining != 0)
                fail("CDTitleTime: no track, yet a position" + fields);
        } else if (track == 0) {
            fail("CDTitleTime: the position lies in no track of the disc" + fields);
        } else if (t.TrackLength != disc.starts[track] - disc.starts[track - 1] ||
                   t.TrackPosition != t.DiscPosition - disc.starts[track - 1]) {
            fail("CDTitleTime: track fields are not those of track " + std::to_string(track) + fields);
        }
    }

    // A volume as a caller may read it: a pair written through Write, or a
    // new player's 255, 255; bytes 2 and 3 always 0.
    static bool ReadableVolume(const tunavox::VolumeRecord& v) {
        if (v.Volume2 != 0 || v.Volume3 != 0) return false;
        if (v.RightVolume == 255 && v.LeftVolume == 255) return true;
        return v.LeftVolume == UBYTE(v.RightVolume ^ kVolumePairing);
    }

private:
    using Slot = tunavox::Slot;

    void Fail(const char* function, const std::string& what) {
        report_(who_ + ", call " + std::to_string(calls_) + ": " + function + " " + what);
    }
    void Expect(const char* function, const std::string& arguments, LONG result, LONG expected) {
        if (result != expected)
            Fail(function, arguments + " gave " + std::to_string(result) + ", expected " + std::to_string(expected));
    }
    // A play that passes its checks is delivered. On MorphOS another task's
    // CDStop may end the player it started before it sends, and it answers -1.
    void ExpectPlay(const char* function, const std::string& arguments, LONG result, bool refused) {
        if (refused) return Expect(function, arguments, result, tunavox::kResultBadAddress);
        if (kPlayerEndsAtStop && result == tunavox::kResultOpenFail) return;
        Expect(function, arguments, result, tunavox::kResultOk);
    }
#if defined(TUNAVOX_PROGRAM_MORPHOS)
    static constexpr bool kPlayerEndsAtStop = true;
#else
    static constexpr bool kPlayerEndsAtStop = false;
#endif

    // Track numbers around the disc's: 0, every track, one and two past.
    UBYTE TrackNumber() { return UBYTE(numbers_.Below(target_.disc->TrackCount() + 3)); }

    // Frames inside the disc, at its edges, just outside and far away.
    ULONG Frame() {
        const DiscLayout& disc = *target_.disc;
        switch (numbers_.Below(8)) {
        case 0: return disc.First() - 1;  // wraps to the top for a disc from 0 on
        case 1: return disc.LeadOut();
        case 2: return disc.LeadOut() + 1;
        case 3: return disc.starts[numbers_.Below(ULONG(disc.starts.size()))];
        case 4: return ULONG(numbers_.Next());
        default: return disc.First() + numbers_.Below(disc.LeadOut() - disc.First());
        }
    }

    // Small moves within a track, moves across tracks, and the extremes.
    LONG JumpOffset() {
        switch (numbers_.Below(6)) {
        case 0: return std::numeric_limits<LONG>::min();
        case 1: return std::numeric_limits<LONG>::max();
        case 2: return LONG(numbers_.Next());
        default: return LONG(numbers_.Below(2 * target_.disc->LeadOut() + 1)) - LONG(target_.disc->LeadOut());
        }
    }

    // Pause flags whose low 16 bits are zero resume, whatever the high ones.
    BOOL PauseFlag() {
        switch (numbers_.Below(4)) {
        case 0: return FALSE;
        case 1: return TRUE;
        default: return BOOL(numbers_.Next());
        }
    }

    void CallOnDrive(Slot slot) {
        const LibraryDoor& door = door_;
        IOStdReq* request = target_.request;
        const DiscLayout& disc = *target_.disc;
        switch (slot) {
        case Slot::CDEject:
            // An empty drive opens its tray as a loaded one does: the device
            // carries the command out.
            Expect("CDEject", "(empty drive)", door.Call<Slot::CDEject>(target_.eject), 0);
            break;
        case Slot::CDPlay: {
            const UBYTE first = TrackNumber();
            const UBYTE last = TrackNumber();
            const bool refused = first == 0 || first > last || last > disc.TrackCount();
            ExpectPlay("CDPlay", Args(first, last), door.Call<Slot::CDPlay>(first, last, request), refused);
            break;
        }
        case Slot::CDPlayAddr: {
            const ULONG start = Frame();
            const ULONG end = numbers_.OneIn(4) ? start : Frame();
            const bool refused = start > end || start < disc.First() || end > disc.LeadOut();
            ExpectPlay("CDPlayAddr", Args(start, end), door.Call<Slot::CDPlayAddr>(start, end, request), refused);
            break;
        }
        case Slot::CDStop: Expect("CDStop", "", door.Call<Slot::CDStop>(request), 0); break;
        case Slot::CDResume: {
            const BOOL pause = PauseFlag();
            Expect("CDResume", Args(pause), door.Call<Slot::CDResume>(pause, request), 0);
            break;
        }
        case Slot::CDJump: {
            const LONG offset = JumpOffset();
            Expect("CDJump", Args(offset), door.Call<Slot::CDJump>(offset, request), 0);
            break;
        }
        case Slot::CDActive:
        case Slot::CDCurrentTitle:
        case Slot::CDTitleTime:
            CheckStatus(door, request, disc, [&](const std::string& what) { Fail("", what); });
            break;
        case Slot::CDGetVolume: {
            tunavox::VolumeRecord volume{1, 2, 3, 4};
            Expect("CDGetVolume", "", door.Call<Slot::CDGetVolume>(&volume, request), 0);
            if (!ReadableVolume(volume)) Fail("CDGetVolume", "read back a pair never written: " + Args(volume));
            break;
        }
        case Slot::CDSetVolume: {
            const UBYTE right = UBYTE(numbers_.Below(256));
            tunavox::VolumeRecord volume{right, UBYTE(right ^ kVolumePairing), UBYTE(numbers_.Next()),
                                         UBYTE(numbers_.Next())};
            const LONG result = door.Call<Slot::CDSetVolume>(&volume, request);
            if (result != 0 && result != -1) Fail("CDSetVolume", Args(volume) + " gave " + std::to_string(result));
            break;
        }
        case Slot::CDReadTOC: {
            tunavox::TocRecord toc{};
            Expect("CDReadTOC", "", door.Call<Slot::CDReadTOC>(&toc, request), 0);
            bool same = toc.TrackCount == disc.TrackCount();
            for (ULONG i = 0; same && i < disc.starts.size(); ++i) same = toc.StartLBA[i] == disc.starts[i];
            if (!same) Fail("CDReadTOC", "gave a table that is not the disc's");
            break;
        }
        case Slot::CDInfo: {
            tunavox::DriveInfoRecord info{};
            Expect("CDInfo", "", door.Call<Slot::CDInfo>(&info, request), 0);
            if (info.Vendor[8] != 0 || info.Product[16] != 0 || info.ProductRevision[4] != 0)
                Fail("CDInfo", "left a text field without its ending zero");
            break;
        }
        }
    }

    // A request without a device reads no table of contents and finds no
    // player: the answers are fixed.
    void CallWithoutDevice(Slot slot) {
        const LibraryDoor& door = door_;
        IOStdReq* request = target_.unopened;
        switch (slot) {
        case Slot::CDPlay:
            Expect("CDPlay", "(no device)", door.Call<Slot::CDPlay>(1, 1, request), tunavox::kResultOpenFail);
            break;
        case Slot::CDPlayAddr:
            Expect("CDPlayAddr", "(no device)", door.Call<Slot::CDPlayAddr>(0, 0, request), tunavox::kResultOpenFail);
            break;
        case Slot::CDJump:
            Expect("CDJump", "(no device)", door.Call<Slot::CDJump>(75, request), tunavox::kResultDiskChanged);
            break;
        case Slot::CDTitleTime: {
            tunavox::TitleTimeRecord t{1, 2, 3, 4, 5, 6};
            Expect("CDTitleTime", "(no device)", door.Call<Slot::CDTitleTime>(&t, request),
                   tunavox::kResultDiskChanged);
            if (t.TrackPosition | t.TrackRemaining | t.TrackLength | t.DiscPosition | t.DiscRemaining | t.DiscLength)
                Fail("CDTitleTime", "(no device) left the record not all zero");
            break;
        }
        case Slot::CDGetVolume: {
            tunavox::VolumeRecord volume{};
            Expect("CDGetVolume", "(no device)", door.Call<Slot::CDGetVolume>(&volume, request), 0);
            if (volume.RightVolume != 255 || volume.LeftVolume != 255 || volume.Volume2 || volume.Volume3)
                Fail("CDGetVolume", "(no device) read " + Args(volume) + ", not 255 255 0 0");
            break;
        }
        case Slot::CDSetVolume: {
            tunavox::VolumeRecord volume{1, UBYTE(1 ^ kVolumePairing), 0, 0};
            Expect("CDSetVolume", "(no device)", door.Call<Slot::CDSetVolume>(&volume, request), -1);
            break;
        }
        case Slot::CDActive: Expect("CDActive", "(no device)", door.Call<Slot::CDActive>(request), 0); break;
        case Slot::CDCurrentTitle:
            Expect("CDCurrentTitle", "(no device)", LONG(door.Call<Slot::CDCurrentTitle>(request)), 0);
            break;
        case Slot::CDStop: Expect("CDStop", "(no device)", door.Call<Slot::CDStop>(request), 0); break;
        case Slot::CDResume: Expect("CDResume", "(no device)", door.Call<Slot::CDResume>(TRUE, request), 0); break;
        case Slot::CDReadTOC: {
            tunavox::TocRecord toc{};
            const LONG result = door.Call<Slot::CDReadTOC>(&toc, request);
            if (result == 0) Fail("CDReadTOC", "(no device) gave 0");
            break;
        }
        case Slot::CDEject:
        case Slot::CDInfo: break;
        }
    }

    template <typename... Values> static std::string Args(Values... values) {
        std::string text = "(";
        ((text += std::to_string(values) + ", "), ...);
        text.resize(text.size() - 2);
        return text + ")";
    }
    static std::string Args(const tunavox::VolumeRecord& v) {
        return Args(unsigned(v.RightVolume), unsigned(v.LeftVolume), unsigned(v.Volume2), unsigned(v.Volume3));
    }

    const LibraryDoor& door_;
    Target target_;
    Numbers numbers_;
    std::string who_;
    Report report_;
    unsigned long calls_ = 0;
};

}  // namespace stress
