/*
 * Synthesizes the demo tunes from a fixed table of steps and turns them into 16-bit stereo bytes.
 * DemoTuneFrames adds up a tune's beats to give its length. WriteDemoTune finds, for each sample,
 * the step sounding at that time, sums its plucked notes and mixes in the drone. No state is
 * carried between calls: each sample depends on its track and disc positions alone, so a track may
 * be written in chunks of whole samples without seams.
 */
#include "tools/discmaker/DemoMusic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace discmaker {
namespace {

constexpr double kSampleRate = 44100.0;
// Fills the unused places of a step; Pluck returns 0 for it, so a single note is written as one
// number and two rests.
constexpr int kRest = -1;

// One step of a tune: up to three notes (MIDI numbers) struck together.
struct Step {
    std::array<int, 3> notes;
    double beats;
};

struct Tune {
    const char* name;
    double beatsPerMinute;
    std::vector<Step> steps;
};

const std::vector<Tune>& Tunes() {
    // Built on the first call and kept until the program ends, so the references from TuneAt and
    // the pointers from StepAt stay valid.
    static const std::vector<Tune> tunes{
        {"rising arpeggio in C major",
         150,
         {{{60, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{72, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{60, kRest, kRest}, 2},
          {{62, kRest, kRest}, 1},
          {{65, kRest, kRest}, 1},
          {{69, kRest, kRest}, 1},
          {{74, kRest, kRest}, 1},
          {{71, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{72, kRest, kRest}, 2}}},
        {"Ode to Joy (Beethoven)",
         160,
         {{{64, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{65, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{65, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{62, kRest, kRest}, 1},
          {{60, kRest, kRest}, 1},
          {{60, kRest, kRest}, 1},
          {{62, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1.5},
          {{62, kRest, kRest}, 0.5},
          {{62, kRest, kRest}, 2}}},
        {"chords C, A minor, F, G",
         100,
         {{{60, 64, 67}, 2}, {{57, 60, 64}, 2}, {{53, 57, 60}, 2}, {{55, 59, 62}, 2}, {{60, 64, 67}, 2}}},
        {"Twinkle, Twinkle, Little Star",
         170,
         {{{60, kRest, kRest}, 1},
          {{60, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{67, kRest, kRest}, 1},
          {{69, kRest, kRest}, 1},
          {{69, kRest, kRest}, 1},
          {{67, kRest, kRest}, 2},
          {{65, kRest, kRest}, 1},
          {{65, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{64, kRest, kRest}, 1},
          {{62, kRest, kRest}, 1},
          {{62, kRest, kRest}, 1},
          {{60, kRest, kRest}, 2}}},
    };
    return tunes;
}

// Tunes count from 1 and the table from 0. A number out of range is clamped, not refused: 0 gives
// the first tune, 9 the fourth.
const Tune& TuneAt(unsigned tune) { return Tunes().at(std::clamp(tune, 1u, kDemoTunes) - 1); }

double Seconds(const Tune& tune, double beats) { return beats * 60.0 / tune.beatsPerMinute; }

// Equal temperament around note 69 at 440 Hz: twelve steps double the frequency, so note 81 gives
// 880 Hz.
double Frequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A plucked tone: quick attack, exponential decay, three harmonics.
double Pluck(int note, double age) {
    if (note == kRest || age < 0) return 0;
    // The level climbs over the first 5 ms, which avoids a click at the start of the note, while
    // the decay leaves about 8 percent after one second.
    const double envelope = std::min(1.0, age / 0.005) * std::exp(-2.5 * age);
    const double phase = 2 * std::numbers::pi * Frequency(note) * age;
    return envelope * (std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase));
}

// The step sounding at `time` seconds into the tune, and when it began.
std::pair<const Step*, double> StepAt(const Tune& tune, double time) {
    double start = 0;
    for (const Step& step : tune.steps) {
        const double length = Seconds(tune, step.beats);
        if (time < start + length) return {&step, start};
        start += length;
    }
    // Past the end the last step goes on decaying. By now `start` is the end of the tune, so the
    // step's own length is taken off again.
    return {&tune.steps.back(), start - Seconds(tune, tune.steps.back().beats)};
}

// C2 and G2, quiet, from the disc's first sample on.
double Drone(std::uint64_t discSample) {
    const double time = double(discSample) / kSampleRate;
    return 0.5 * std::sin(2 * std::numbers::pi * Frequency(36) * time) +
           0.3 * std::sin(2 * std::numbers::pi * Frequency(43) * time);
}

void Store(std::uint8_t* at, double value) {
    const auto sample = std::uint16_t(std::int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
    at[0] = std::uint8_t(sample);
    at[1] = std::uint8_t(sample >> 8);
}

}  // namespace

std::string DemoTuneName(unsigned tune) { return TuneAt(tune).name; }

std::uint32_t DemoTuneFrames(unsigned tune) {
    const Tune& chosen = TuneAt(tune);
    double beats = 0;
    for (const Step& step : chosen.steps) beats += step.beats;
    // Rounds up so that the end of the tune is not cut: 16 beats at 170 per minute last 5.647 s,
    // or 423.5 frames, which becomes 424.
    return std::uint32_t(std::ceil(Seconds(chosen, beats) * 75.0));
}

void WriteDemoTune(unsigned tune, std::uint64_t trackSample, std::uint64_t discSample, std::span<std::uint8_t> bytes) {
    const Tune& chosen = TuneAt(tune);
    // Each round writes four bytes, left sample then right; one to three bytes left over at the
    // end stay untouched.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const double time = double(trackSample + i / 4) / kSampleRate;
        const auto [step, start] = StepAt(chosen, time);
        double melody = 0;
        for (int note : step->notes) melody += Pluck(note, time - start);
        const double drone = 0.06 * Drone(discSample + i / 4);
        // The tune a little to the left, the drone a little to the right.
        Store(&bytes[i], 0.22 * melody + 0.8 * drone);
        Store(&bytes[i + 2], 0.16 * melody + drone);
    }
}

}  // namespace discmaker
