// The splitter cuts the played stream at the tracks' ends, whatever the
// chunks' sizes, and ends a track a read error cut short as incomplete.
#include "tools/tunavox/TrackSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunavox::tool {
namespace {

constexpr std::size_t kSamplesPerFrame = 588;

// Writes down what a consumer sees: "begin 3", the first sample of each
// track, the samples' count, and "end 3 whole" or "end 3 incomplete".
class Recorder final : public TrackConsumer {
public:
    std::vector<std::string> calls;
    void BeginTrack(const RenderTrack& track) override {
        number_ = track.number;
        samples_ = 0;
        calls.push_back("begin " + std::to_string(track.number));
    }
    void Samples(std::span<const std::int16_t> interleaved) override {
        if (samples_ == 0 && !interleaved.empty()) calls.push_back("first " + std::to_string(interleaved[0]));
        samples_ += interleaved.size() / 2;
    }
    void EndTrack(bool complete) override {
        calls.push_back("end " + std::to_string(number_) + " " + std::to_string(samples_) +
                        (complete ? " whole" : " incomplete"));
    }

private:
    unsigned number_ = 0;
    std::size_t samples_ = 0;
};

// Three tracks of 2, 1 and 3 frames from LBA 0.
std::vector<RenderTrack> Tracks() {
    return {{.number = 1, .start = 0, .frames = 2},
            {.number = 2, .start = 2, .frames = 1},
            {.number = 3, .start = 3, .frames = 3}};
}

// The stream from frame `from` for `frames` frames, each stereo sample's
// left channel its index in the disc, so a track's first sample names where
// it began.
std::vector<std::int16_t> Stream(std::size_t from, std::size_t frames) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = from * kSamplesPerFrame; i < (from + frames) * kSamplesPerFrame; ++i) {
        samples.push_back(std::int16_t(i));
        samples.push_back(0);
    }
    return samples;
}

void Feed(TrackSplitter& splitter, const std::vector<std::int16_t>& samples, std::size_t chunk) {
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        splitter.Samples(std::span(samples).subspan(at, std::min(chunk, samples.size() - at)));
    }
}

TEST(TrackSplitter, CutsTheStreamAtTheTracksWhateverTheChunks) {
    // Chunks of one sample, of a frame and a bit, and of the whole stream.
    for (const std::size_t chunk : {std::size_t(2), 2 * kSamplesPerFrame + 6, 12 * kSamplesPerFrame}) {
        SCOPED_TRACE(chunk);
        Recorder first, second;
        TrackSplitter splitter(Tracks(), {&first, &second});
        splitter.ResumeAt(0);
        Feed(splitter, Stream(0, 6), chunk);
        splitter.Finish();
        const std::vector<std::string> expected{"begin 1", "first 0",    "end 1 1176 whole",
                                                "begin 2", "first 1176", "end 2 588 whole",
                                                "begin 3", "first 1764", "end 3 1764 whole"};
        EXPECT_EQ(first.calls, expected);
        EXPECT_EQ(second.calls, expected);
        EXPECT_EQ(splitter.Outcomes(), std::vector<TrackOutcome>(3, TrackOutcome::Whole));
    }
}

// A read error in track 1: its file ends there, and the play that goes on
// at track 2 begins track 2 with track 2's own samples. Track 3 is cut short
// by the end of the render.
TEST(TrackSplitter, ATrackCutShortEndsIncompleteAndTheNextPlayBeginsItsTrack) {
    Recorder recorder;
    TrackSplitter splitter(Tracks(), {&recorder});
    splitter.ResumeAt(0);
    Feed(splitter, Stream(0, 1), 1000);
    splitter.ResumeAt(2);
    Feed(splitter, Stream(2, 2), 1000);
    splitter.Finish();
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"begin 1", "first 0", "end 1 588 incomplete", "begin 2", "first 1176",
                                        "end 2 588 whole", "begin 3", "first 1764", "end 3 588 incomplete"}));
    EXPECT_EQ(splitter.Outcomes(),
              (std::vector<TrackOutcome>{TrackOutcome::Incomplete, TrackOutcome::Whole, TrackOutcome::Incomplete}));
}

// A play that goes on past a whole track leaves it unreached.
TEST(TrackSplitter, ATrackSkippedByTheNextPlayIsNotReached) {
    Recorder recorder;
    TrackSplitter splitter(Tracks(), {&recorder});
    splitter.ResumeAt(0);
    Feed(splitter, Stream(0, 1), 1000);
    splitter.ResumeAt(3);
    Feed(splitter, Stream(3, 3), 1000);
    splitter.Finish();
    EXPECT_EQ(splitter.Outcomes(),
              (std::vector<TrackOutcome>{TrackOutcome::Incomplete, TrackOutcome::NotReached, TrackOutcome::Whole}));
    EXPECT_EQ(recorder.calls.at(3), "begin 3");
    EXPECT_EQ(recorder.calls.at(4), "first 1764");
}

}  // namespace
}  // namespace tunavox::tool
