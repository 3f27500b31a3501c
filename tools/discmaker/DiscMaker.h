// Writes disc images (a CUE sheet and its BIN or WAVE files) from WAV files
// or generated signals, so tests make the images they need instead of
// keeping large files. The layout it reports is the one a reader of the
// sheet must find: the tests compare the two.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace discmaker {

enum class TrackType { Audio, Mode1, Mode2 };  // data tracks are raw 2352-byte sectors
enum class SignalKind { FrameTagged, Silence, Sine, WavFile, DemoTune };

struct Signal {
    SignalKind kind = SignalKind::FrameTagged;
    double frequency = 440.0;       // Sine: Hz
    double amplitude = 0.25;        // Sine: of full scale
    std::filesystem::path wavFile;  // WavFile: 16-bit stereo PCM at 44100 Hz
    unsigned tune = 1;              // DemoTune: which of the demo's tunes (DemoMusic.h)
};

struct TrackRecipe {
    TrackType type = TrackType::Audio;
    Signal signal;                    // audio tracks only
    std::uint32_t frames = 75;        // from INDEX 01 on; WavFile: taken from the file
    std::uint32_t index0Frames = 0;   // data before INDEX 01 in the track's file (INDEX 00)
    std::uint32_t pregapFrames = 0;   // PREGAP: silence the reader adds before INDEX 01
    std::uint32_t postgapFrames = 0;  // POSTGAP: silence the reader adds after the data
    bool copyPermitted = false;       // FLAGS DCP
    bool preEmphasis = false;         // FLAGS PRE
    std::string title;                // CD-Text, or empty
    std::string performer;            // CD-Text, or empty
    std::string isrc;                 // 12 letters and digits, or empty
};

enum class FileLayout { SingleFile, FilePerTrack };
enum class AudioFileType { Binary, Wave };  // Wave: audio tracks in WAVE files, one per track

struct DiscRecipe {
    std::vector<TrackRecipe> tracks;
    FileLayout layout = FileLayout::SingleFile;
    AudioFileType audioFiles = AudioFileType::Binary;
    std::uint8_t firstTrackNumber = 1;
    std::string catalog;    // 13 digits, or empty
    std::string title;      // the album's CD-Text, or empty
    std::string performer;  // CD-Text, or empty
    // Besides the sheet's TITLE and PERFORMER lines, a CD-Text file (x.cdt)
    // that the sheet names with CDTEXTFILE.
    bool cdTextFile = false;
};

// Where a track lies on the disc, in LBA (LBA 0 is the first frame of the
// first file, or of track 1's PREGAP).
struct MadeTrack {
    std::uint8_t number = 0;
    bool data = false;
    std::uint8_t control = 0;     // CONTROL nibble a drive reports
    std::uint32_t areaStart = 0;  // the first frame of its PREGAP or INDEX 00, else its start
    std::uint32_t start = 0;      // INDEX 01
    std::uint32_t end = 0;        // first frame after its data and POSTGAP
};

struct MadeDisc {
    std::filesystem::path cueSheet;
    std::vector<std::filesystem::path> files;
    std::vector<MadeTrack> tracks;
    std::uint32_t leadOut = 0;
};

class DiscMakerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the sheet and its files beside it; data files are named after the
// sheet ("x.bin", or "x-01.bin", "x-02.wav" ... per track, and "x.cdt"). Throws
// DiscMakerError for a recipe no sheet can express or a file it cannot write.
MadeDisc MakeDisc(const DiscRecipe& recipe, const std::filesystem::path& cueSheet);

// The built-in demo disc: one track for each demo tune, one after another
// without pauses, then a short data track.
DiscRecipe DemoDiscRecipe();

}  // namespace discmaker
