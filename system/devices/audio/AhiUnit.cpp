#include "system/devices/audio/AhiUnit.h"

#include "system/devices/audio/AudioNull.h"

#include <algorithm>
#include <pthread.h>
#include <span>

namespace audio {
namespace {

using namespace std::chrono_literals;

constexpr LONG kUnityVolume = 0x10000;
constexpr LONG kCentre = 0x8000;
// While requests are in flight the watcher looks at least this often, so a
// lost output is noticed even when its sink cannot ring.
constexpr std::chrono::nanoseconds kLongestNap = 250ms;
constexpr std::chrono::nanoseconds kShortestNap = 1ms;
constexpr std::chrono::nanoseconds kIdleNap = 10s;

std::span<const std::byte> BytesOf(const AHIRequest& request) {
    return {static_cast<const std::byte*>(request.ahir_Std.io_Data), request.ahir_Std.io_Length};
}

}  // namespace

AhiUnit::AhiUnit(std::unique_ptr<AudioSink> sink, const AudioFormat& format, SinkOpener opener, Reporter report,
                 Observer observer)
    : format_(format),
      opener_(std::move(opener)),
      report_(std::move(report)),
      observer_(std::move(observer)),
      sink_(std::move(sink)),
      outputName_(sink_->Name()) {
    sink_->SetWakeup([this] { doorbell_.Ring(); });
    sinkWaits_ = sink_->HandOverLoop();
    watcher_ = std::thread([this] { Watch(); });
}

AhiUnit::~AhiUnit() {
    // A sink may outlive the unit (a test's capture); it must not ring a
    // doorbell that is gone.
    sink_->SetWakeup(nullptr);
    Replies replies;
    {
        std::lock_guard turn(sinkMutex_);
        std::unique_lock state(mutex_);
        stopping_ = true;
        if (!inFlight_.empty()) {
            // Closed with requests outstanding: they end as if aborted.
            const std::int64_t cut = FlushUnlocked(state);
            AbortPicked(cut, [](const InFlight&) { return true; });
        }
        replies.swap(replies_);
        WakeWatcher();
    }
    SendReplies(replies);
    watcher_.join();
    sink_->Close();
}

void AhiUnit::Begin(AHIRequest* request) {
    request->ahir_Std.io_Actual = 0;
    if (const BYTE error = Check(*request)) {
        request->ahir_Std.io_Error = error;
        exec::ReplyMsg(&request->ahir_Std.io_Message);
        return;
    }
    ReconnectIfDue();
    Replies replies;
    {
        std::lock_guard turn(sinkMutex_);
        std::lock_guard state(mutex_);
        ContinueIfLost();
        if (failed_) {
            request->ahir_Std.io_Error = AHIE_UNKNOWN;
            replies_.push_back(request);
        } else {
            Queue(request);
            ContinueIfLost();  // the write may just have failed
            if (sink_->PlaysWhenWritten()) CompletePlayed();
            // The watcher wakes when the first request in flight should
            // have played out; one behind it changes nothing until then.
            if (inFlight_.size() == 1 && inFlight_.front().request == request) WakeWatcher();
        }
        replies.swap(replies_);
    }
    SendReplies(replies);
}

void AhiUnit::Abort(AHIRequest* request) {
    Replies replies;
    {
        std::lock_guard turn(sinkMutex_);
        std::unique_lock state(mutex_);
        ContinueIfLost();
        const auto inFlight = [request](const InFlight& entry) { return entry.request == request; };
        if (std::none_of(inFlight_.begin(), inFlight_.end(), inFlight)) return;  // already replied
        const std::int64_t cut = FlushUnlocked(state);
        // The request goes, and with it every later one linked to it,
        // directly or through another: they cannot play without it.
        std::vector<const AHIRequest*> cutOff;
        AbortPicked(cut, [&](const InFlight& entry) {
            const bool picked = entry.request == request ||
                                std::find(cutOff.begin(), cutOff.end(), entry.request->ahir_Link) != cutOff.end();
            if (picked) cutOff.push_back(entry.request);
            return picked;
        });
        Requeue(cut, cut);
        WakeWatcher();
        replies.swap(replies_);
    }
    SendReplies(replies);
}

std::int64_t AhiUnit::FlushUnlocked(std::unique_lock<std::mutex>& state) {
    // Only the holder of the sink's turn changes the sink or the timeline,
    // and it is this caller; the watcher and writers wait for their turn.
    state.unlock();
    const auto cut = std::int64_t(sink_->Flush());
    state.lock();
    return cut;
}

template <class Picked> void AhiUnit::AbortPicked(std::int64_t cut, Picked picked) {
    std::vector<InFlight> kept;
    for (const InFlight& entry : inFlight_) {
        if (picked(entry)) {
            Complete(entry, IOERR_ABORTED, cut - entry.Start());
        } else {
            kept.push_back(entry);
        }
    }
    inFlight_ = std::move(kept);
}

std::string AhiUnit::OutputName() {
    std::lock_guard state(mutex_);
    return outputName_;
}

BYTE AhiUnit::Check(const AHIRequest& request) const {
    const IOStdReq& io = request.ahir_Std;
    if (io.io_Command != CMD_WRITE) return IOERR_NOCMD;
    if (request.ahir_Type != AHIST_S16S || request.ahir_Frequency != format_.frameRate) return AHIE_BADSAMPLETYPE;
    // The sound goes out unchanged; a gain or a stereo position would have
    // to be mixed in, which this device does not do.
    if (request.ahir_Volume != kUnityVolume || request.ahir_Position != kCentre) return AHIE_UNKNOWN;
    if (io.io_Length % format_.BytesPerFrame() != 0) return IOERR_BADLENGTH;
    if (!io.io_Data && io.io_Length != 0) return IOERR_BADADDRESS;
    return 0;
}

void AhiUnit::Queue(AHIRequest* request) {
    const std::int64_t frames = request->ahir_Std.io_Length / format_.BytesPerFrame();
    const InFlight entry{request, writeEnd_ + frames, frames};
    if (observer_.framesQueued) observer_.framesQueued(std::uint64_t(frames));
    inFlight_.push_back(entry);
    // Told before the frames go out: a sink's main loop woken by the write
    // then times what it does next with this end known.
    TellSinkTheEnds();
    WriteFrom(inFlight_.back(), entry.Start(), writeEnd_);
    sink_->Note({RequestEvent::Kind::Queued, request, std::uint64_t(entry.Start()), 0});
}

void AhiUnit::Watch() {
    pthread_setname_np(pthread_self(), "ahi.watcher");
    // Swapped with replies_ each round, so both keep their room.
    Replies replies;
    for (;;) {
        std::chrono::nanoseconds nap;
        AudioSink* waitsIn = nullptr;  // the sink whose loop the wait runs, if it lent it
        {
            std::lock_guard turn(sinkMutex_);
            std::lock_guard state(mutex_);
            if (stopping_) return;
            // The last wait is over, so no sink replaced since is in use.
            retired_.clear();
            ContinueIfLost();
            nap = CompletePlayed();
            replies.swap(replies_);
            if (sinkWaits_) waitsIn = sink_.get();
        }
        SendReplies(replies);
        if (waitsIn) {
            waitsIn->WaitFor(nap);
        } else {
            doorbell_.WaitFor(nap);
        }
    }
}

std::chrono::nanoseconds AhiUnit::CompletePlayed() {
    if (inFlight_.empty()) return kIdleNap;
    const std::int64_t played = std::int64_t(sink_->PlayedFrames());
    while (!inFlight_.empty() && inFlight_.front().end <= played) {
        const InFlight entry = inFlight_.front();
        inFlight_.erase(inFlight_.begin());
        Complete(entry, 0, entry.frames);
    }
    const bool rings = TellSinkTheEnds();
    if (inFlight_.empty()) return kIdleNap;
    // A sink that rings when a request has played out is looked at by the
    // clock only as a safeguard; another one when the next request should
    // have played out.
    if (rings) return kLongestNap;
    const std::int64_t remaining = inFlight_.front().end - played;
    const std::chrono::nanoseconds untilEnd(remaining * 1'000'000'000 / format_.frameRate);
    return std::clamp(untilEnd, kShortestNap, kLongestNap);
}

bool AhiUnit::TellSinkTheEnds() {
    ends_.clear();
    for (const InFlight& entry : inFlight_) ends_.push_back(std::uint64_t(entry.end));
    return sink_->RingWhenPlayed(ends_);
}

void AhiUnit::Complete(const InFlight& entry, BYTE error, std::int64_t heardFrames) {
    IOStdReq& io = entry.request->ahir_Std;
    const std::int64_t heard = std::clamp<std::int64_t>(heardFrames, 0, entry.frames);
    io.io_Error = error;
    io.io_Actual = ULONG(heard * format_.BytesPerFrame());
    observer_.framesHeard(std::uint64_t(heard));
    const auto firstFrame = std::uint64_t(std::max<std::int64_t>(0, entry.Start()));
    sink_->Note({RequestEvent::Kind::Completed, entry.request, firstFrame, error});
    replies_.push_back(entry.request);
}

void AhiUnit::SendReplies(Replies& replies) {
    for (AHIRequest* request : replies) exec::ReplyMsg(&request->ahir_Std.io_Message);
    replies.clear();
}

void AhiUnit::Requeue(std::int64_t cut, std::int64_t writeEnd) {
    // Requests that end before the cut were heard to their end (or will be,
    // from what the sink already holds); the rest are written again from
    // the cut on, in order.
    writeEnd_ = writeEnd;
    for (InFlight& entry : inFlight_) {
        if (entry.end > cut) WriteFrom(entry, std::max(entry.Start(), cut), writeEnd_);
    }
}

void AhiUnit::WriteFrom(InFlight& entry, std::int64_t from, std::int64_t at) {
    const std::int64_t framesLeft = entry.end - from;
    const auto bytes = BytesOf(*entry.request).subspan(std::size_t(from - entry.Start()) * format_.BytesPerFrame());
    if (!bytes.empty()) sink_->Write(bytes);  // a lost sink is noticed by ContinueIfLost
    entry.end = at + framesLeft;
    writeEnd_ = entry.end;
}

void AhiUnit::ContinueIfLost() {
    if (lost_ || failed_) return;
    if (sink_->Failed()) return EndOnFailure();
    if (!sink_->Lost()) return;
    lost_ = true;
    nextReconnect_ = clock_.Now() + kReconnectInterval;
    const std::int64_t heard = std::int64_t(sink_->PlayedFrames());
    report_(sink_->Reason() + "; ahi.device goes on without sound, paced by the system clock");
    auto standIn = std::make_unique<AudioNull>();
    standIn->Open(format_);
    ReplaceSink(std::move(standIn), heard);
}

void AhiUnit::EndOnFailure() {
    failed_ = true;
    const std::string reason = sink_->Reason();
    report_(reason + "; ahi.device plays nothing more through it");
    observer_.outputFailed(reason);
    const std::int64_t heard = std::int64_t(sink_->PlayedFrames());
    for (const InFlight& entry : inFlight_) {
        Complete(entry, entry.end <= heard ? 0 : AHIE_UNKNOWN, heard - entry.Start());
    }
    inFlight_.clear();
}

// What it completes is replied by Begin, its caller.
void AhiUnit::ReconnectIfDue() {
    {
        std::lock_guard turn(sinkMutex_);
        std::lock_guard state(mutex_);
        ContinueIfLost();
        const auto now = clock_.Now();
        if (!lost_ || stopping_ || now < nextReconnect_) return;
        nextReconnect_ = now + kReconnectInterval;
    }
    auto opened = opener_(format_);
    if (!opened.sink) return;
    {
        std::lock_guard turn(sinkMutex_);
        std::lock_guard state(mutex_);
        if (lost_ && !stopping_) return SwapIn(std::move(opened.sink));
    }
    // Another writer reconnected first.
    opened.sink->Close();
}

void AhiUnit::SwapIn(std::unique_ptr<AudioSink> sink) {
    // The stand-in's clock says what has been heard.
    const std::int64_t heard = std::int64_t(sink_->Flush());
    lost_ = false;
    report_("ahi.device plays through the sound output again");
    ReplaceSink(std::move(sink), heard);
}

void AhiUnit::ReplaceSink(std::unique_ptr<AudioSink> sink, std::int64_t heard) {
    // The old sink may outlive the unit (a test's capture): it must not ring
    // this unit's doorbell once it is replaced. Closing it ends a wait in
    // it; the watcher may still be on its way in or out, so it is kept
    // until the watcher's next round.
    sink_->SetWakeup(nullptr);
    sink_->Close();
    retired_.push_back(std::move(sink_));
    sink_ = std::move(sink);
    outputName_ = sink_->Name();
    sink_->SetWakeup([this] { doorbell_.Ring(); });
    sinkWaits_ = sink_->HandOverLoop();
    // Requests heard to their end are done; the rest play from the start of
    // the new sink's timeline, and the new sink hears of them as queued.
    while (!inFlight_.empty() && inFlight_.front().end <= heard) {
        const InFlight entry = inFlight_.front();
        inFlight_.erase(inFlight_.begin());
        Complete(entry, 0, entry.frames);
    }
    Requeue(heard, 0);
    for (const InFlight& entry : inFlight_) {
        const auto firstFrame = std::uint64_t(std::max<std::int64_t>(0, entry.Start()));
        sink_->Note({RequestEvent::Kind::Queued, entry.request, firstFrame, 0});
    }
    // The requests in flight end at new times: the watcher looks again.
    WakeWatcher();
}

void AhiUnit::WakeWatcher() {
    doorbell_.Ring();
    if (sinkWaits_) sink_->Wake();
}

}  // namespace audio
