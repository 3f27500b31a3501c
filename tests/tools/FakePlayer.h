// A drive's player as the library's playback functions present it, without
// a drive: a range, a position that moves only when the test says so, a
// playing flag and a volume, with the library's rules for each function.
// Every call is logged so tests can check what a session asked for.
#pragma once

#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/PlayerControl.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tunavox::tool {

class FakePlayer final : public PlayerControl {
public:
    static constexpr ULONG kNoFrame = 0xFFFFFFFF;

    explicit FakePlayer(const TocRecord& toc) : toc_(toc) {}

    // The player moves `frames` on; it ends the range at its end, and drops
    // it at `failAt` as after a read error.
    void Advance(ULONG frames) {
        if (!playing_) return;
        const ULONG target = std::min(position_ + frames, end_);
        if (failAt_ && position_ <= *failAt_ && *failAt_ < target) {
            delivered += *failAt_ - position_;
            return Idle();
        }
        delivered += target - position_;
        position_ = target;
        if (position_ == end_) Idle();
    }
    void FailAt(ULONG frame) { failAt_ = frame; }
    ULONG Position() const { return position_; }
    bool HasPlayer() const { return hasPlayer_; }

    std::vector<std::string> calls;  // "CDPlay 1 4", "CDResume 1" ... in order; queries are not logged
    std::uint64_t delivered = 0;     // frames handed to the sound output
    ULONG playAhead = 0;             // frames played before a play command returns, as into a fast output

    LONG CDReadTOC(TocRecord& toc) override {
        toc = toc_;
        return 0;
    }
    LONG CDPlay(UBYTE first, UBYTE last) override {
        calls.push_back("CDPlay " + std::to_string(first) + " " + std::to_string(last));
        if (first == 0 || first > last || last > toc_.TrackCount) return kResultBadAddress;
        return Range(toc_.StartLBA[first - 1], toc_.StartLBA[last]);
    }
    LONG CDPlayAddr(ULONG start, ULONG end) override {
        calls.push_back("CDPlayAddr " + std::to_string(start) + " " + std::to_string(end));
        if (start > end || start < toc_.StartLBA[0] || end > toc_.StartLBA[toc_.TrackCount]) return kResultBadAddress;
        return Range(start, end);
    }
    LONG CDStop() override {
        calls.push_back("CDStop");
        if (playing_) Idle();
        return 0;
    }
    LONG CDResume(bool pause) override {
        calls.push_back(std::string("CDResume ") + (pause ? "1" : "0"));
        if (pause) playing_ = false;
        else if (position_ != kNoFrame && start_ <= position_ && position_ < end_) playing_ = true;
        return 0;
    }
    bool CDActive() override { return playing_; }
    LONG CDTitleTime(TitleTimeRecord& record) override {
        record = {};
        ULONG p = hasPlayer_ ? position_ : 0;
        const unsigned t = TrackHolding(toc_, p);
        if (t == 0) p = 0;
        else
            record = {p - toc_.StartLBA[t - 1], toc_.StartLBA[t] - p, toc_.StartLBA[t] - toc_.StartLBA[t - 1], 0, 0, 0};
        const ULONG leadOut = toc_.StartLBA[toc_.TrackCount];
        record.DiscPosition = p;
        record.DiscRemaining = leadOut - p;
        record.DiscLength = leadOut - toc_.StartLBA[0];
        return 0;
    }
    LONG CDGetVolume(VolumeRecord& record) override {
        record = volume_;
        return 0;
    }
    LONG CDSetVolume(const VolumeRecord& record) override {
        calls.push_back("CDSetVolume " + std::to_string(record.RightVolume) + " " + std::to_string(record.LeftVolume));
        if (!hasPlayer_) return kResultOpenFail;
        volume_.RightVolume = record.RightVolume;
        volume_.LeftVolume = record.LeftVolume;
        return 0;
    }

private:
    LONG Range(ULONG start, ULONG end) {
        hasPlayer_ = true;
        if (end <= start) {
            Idle();
            return 0;
        }
        start_ = position_ = start;
        end_ = end;
        playing_ = true;
        Advance(playAhead);
        return 0;
    }
    void Idle() {
        playing_ = false;
        start_ = end_ = position_ = kNoFrame;
    }

    TocRecord toc_;
    bool hasPlayer_ = false;
    bool playing_ = false;
    ULONG start_ = kNoFrame;
    ULONG end_ = kNoFrame;
    ULONG position_ = kNoFrame;
    std::optional<ULONG> failAt_;
    VolumeRecord volume_{255, 255, 0, 0};
};

// A table of contents from track starts and the lead-out; `data` lists the
// data tracks (from 1).
inline TocRecord MakeToc(std::vector<ULONG> starts, ULONG leadOut, std::vector<unsigned> data = {}) {
    TocRecord toc{};
    toc.TrackCount = UBYTE(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) toc.StartLBA[i] = starts[i];
    toc.StartLBA[starts.size()] = leadOut;
    for (unsigned track : data) toc.DataTrack[track - 1] = 1;
    return toc;
}

}  // namespace tunavox::tool
