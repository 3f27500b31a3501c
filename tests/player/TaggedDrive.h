// The scripted drive answering READ CD with frame-tagged audio (every sample
// names its own place on the disc), with read failures, refusals part way
// and short transfers where a test asks for them, and READ TOC with a table
// a test gives; and the READ CD commands it was sent.
#pragma once

#include "system/devices/Scsi.h"
#include "system/devices/drive/DriveScripted.h"
#include "tools/discmaker/FrameTag.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

namespace tunavox::test {

// How a refused READ CD ends: the first frames it asked for, then CHECK
// CONDITION with this sense data.
struct ReadRefusal {
    std::uint32_t framesSent;
    std::vector<std::uint8_t> sense;
};

struct SentReadCd {
    std::uint32_t lba;
    std::uint32_t frames;
    ULONG scsiLength;
    std::vector<std::uint8_t> cdb;
};

class TaggedDrive {
public:
    static constexpr ULONG kUnit = 3;

    TaggedDrive() : drive_(drive::SystemScriptedDrive()) {
        drive_.Clear();
        drive_.SetResponder([this](const drive::RecordedRequest& request) { return Answer(request); });
    }
    ~TaggedDrive() { drive_.Clear(); }

    // A READ CD that starts at this frame fails.
    void FailReadAt(std::uint32_t lba) {
        std::lock_guard lock(mutex_);
        failAt_.insert(lba);
    }
    // A READ CD that starts at this frame is refused part way.
    void RefuseReadAt(std::uint32_t lba, ReadRefusal refusal) {
        std::lock_guard lock(mutex_);
        refusals_.insert_or_assign(lba, std::move(refusal));
    }
    // READ TOC is answered with a descriptor for each of these addresses:
    // audio tracks, the last the lead-out. One address makes a disc without
    // a track.
    void AnswerToc(std::vector<std::uint32_t> starts) {
        std::lock_guard lock(mutex_);
        tocStarts_ = std::move(starts);
    }
    // Forgets the requests so far (the script stays).
    void Forget() {
        std::lock_guard lock(mutex_);
        forgotten_ = drive_.Requests().size();
    }

    std::vector<SentReadCd> ReadCds() const {
        std::vector<SentReadCd> reads;
        const auto requests = drive_.Requests();
        std::size_t first;
        {
            std::lock_guard lock(mutex_);
            first = forgotten_;
        }
        for (std::size_t i = first; i < requests.size(); ++i) {
            const auto& request = requests[i];
            if (!request.hasScsiCommand || request.cdb.size() < 12 || request.cdb[0] != 0xBE) continue;
            reads.push_back({Lba(request.cdb), Frames(request.cdb), request.scsiLength, request.cdb});
        }
        return reads;
    }
    // Waits until this many READ CDs have arrived since the last Forget.
    bool AwaitReads(std::size_t count) const {
        std::size_t first;
        {
            std::lock_guard lock(mutex_);
            first = forgotten_;
        }
        return drive_.WaitForRequests(first + count, std::chrono::seconds(10));
    }

private:
    static std::uint32_t Lba(const std::vector<std::uint8_t>& cdb) {
        return std::uint32_t(cdb[2]) << 24 | std::uint32_t(cdb[3]) << 16 | std::uint32_t(cdb[4]) << 8 | cdb[5];
    }
    static std::uint32_t Frames(const std::vector<std::uint8_t>& cdb) {
        return std::uint32_t(cdb[6]) << 16 | std::uint32_t(cdb[7]) << 8 | cdb[8];
    }

    static std::vector<std::uint8_t> TaggedFrames(std::uint32_t lba, std::uint32_t frames) {
        std::vector<std::uint8_t> bytes(std::size_t(frames) * discmaker::kBytesPerFrame);
        discmaker::WriteTaggedBytes(lba, bytes);
        return bytes;
    }

    static drive::ScriptedReply Refused(std::uint32_t lba, std::uint32_t frames, const ReadRefusal& refusal) {
        drive::ScriptedReply reply =
            drive::ScriptedReply::Data(TaggedFrames(lba, std::min(frames, refusal.framesSent)));
        reply.scsi.status = SCSI_STATUS_CHECK_CONDITION;
        std::copy(refusal.sense.begin(), refusal.sense.end(), reply.scsi.sense.begin());
        reply.scsi.senseLength = std::uint16_t(refusal.sense.size());
        return reply;
    }

    // The formatted table of contents (format 0, LBA): the length, the
    // first and last track numbers, then one descriptor of 8 bytes each.
    static std::vector<std::uint8_t> TocReply(const std::vector<std::uint32_t>& starts) {
        const std::size_t length = 2 + 8 * starts.size();
        std::vector<std::uint8_t> reply{std::uint8_t(length >> 8), std::uint8_t(length), 1,
                                        std::uint8_t(starts.size() - 1)};
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint32_t lba = starts[i];
            const std::uint8_t track = i + 1 == starts.size() ? 0xAA : std::uint8_t(i + 1);
            const std::uint8_t descriptor[8] = {0,
                                                0x10,
                                                track,
                                                0,
                                                std::uint8_t(lba >> 24),
                                                std::uint8_t(lba >> 16),
                                                std::uint8_t(lba >> 8),
                                                std::uint8_t(lba)};
            reply.insert(reply.end(), descriptor, descriptor + 8);
        }
        return reply;
    }

    drive::ScriptedReply Answer(const drive::RecordedRequest& request) {
        if (request.hasScsiCommand && !request.cdb.empty() && request.cdb[0] == 0x43) {
            std::lock_guard lock(mutex_);
            if (!tocStarts_.empty()) return drive::ScriptedReply::Data(TocReply(tocStarts_));
        }
        if (!request.hasScsiCommand || request.cdb.empty() || request.cdb[0] != 0xBE) return {};
        const std::uint32_t lba = Lba(request.cdb);
        const std::uint32_t frames = Frames(request.cdb);
        {
            std::lock_guard lock(mutex_);
            if (failAt_.count(lba)) return drive::ScriptedReply::Error(HFERR_BadStatus);
            if (const auto refusal = refusals_.find(lba); refusal != refusals_.end()) {
                return Refused(lba, frames, refusal->second);
            }
        }
        return drive::ScriptedReply::Data(TaggedFrames(lba, frames));
    }

    drive::DriveScripted& drive_;
    mutable std::mutex mutex_;
    std::set<std::uint32_t> failAt_;
    std::map<std::uint32_t, ReadRefusal> refusals_;
    std::vector<std::uint32_t> tocStarts_;
    std::size_t forgotten_ = 0;
};

// The frames a stretch of played audio holds, in order: runs of consecutive
// tagged frames [start, start + frames), runs of exact silence (every
// sample zero, as a tag never is in the tests) that start at kSilence, and,
// each on its own, a stereo sample that is neither (start kNotATag): its
// index among the samples played and its value, so a stray sample is never
// taken for silence or part of a run.
struct FrameRun {
    std::uint32_t start;
    std::uint32_t frames;
    std::uint64_t sample = 0;
    discmaker::StereoSample value{};
    bool operator==(const FrameRun&) const = default;
};
inline constexpr std::uint32_t kSilence = 0xFFFFFFFF;
inline constexpr std::uint32_t kNotATag = 0xFFFFFFFE;

inline std::ostream& operator<<(std::ostream& out, const FrameRun& run) {
    if (run.start == kSilence) return out << "{silence x" << run.frames << "}";
    if (run.start == kNotATag) {
        return out << "{sample " << run.sample << " is no tag: " << run.value.left << ", " << run.value.right << "}";
    }
    return out << "{" << run.start << " x" << run.frames << "}";
}

inline std::vector<FrameRun> FrameRuns(const std::vector<std::byte>& played) {
    std::vector<std::int16_t> samples(played.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), played.data(), samples.size() * 2);
    struct Run {
        bool open = false;
        std::uint64_t first = 0;  // position of its first sample, or kSilence
        std::uint64_t pairs = 0;
    };
    std::vector<FrameRun> frames;
    Run run;
    const auto endRun = [&] {
        if (!run.open) return;
        const auto start = run.first == kSilence ? kSilence : std::uint32_t(run.first / discmaker::kSamplesPerFrame);
        frames.push_back({start, std::uint32_t(run.pairs / discmaker::kSamplesPerFrame)});
        run = Run{};
    };
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        const discmaker::StereoSample sample{samples[i], samples[i + 1]};
        const bool silent = sample == discmaker::StereoSample{0, 0};
        const auto position = silent ? std::optional<std::uint64_t>(kSilence) : discmaker::DecodeTagSample(sample);
        if (!position) {
            endRun();
            frames.push_back({kNotATag, 0, i / 2, sample});
            continue;
        }
        const bool continues =
            run.open && (run.first == kSilence ? *position == kSilence : *position == run.first + run.pairs);
        if (continues) {
            ++run.pairs;
            continue;
        }
        endRun();
        run = Run{true, *position, 1};
    }
    endRun();
    return frames;
}

}  // namespace tunavox::test
