/*
 * Turns a recipe into a disc image on disk: data files, a CUE sheet and, on request, a CD-Text
 * file. MakeDisc checks the recipe, opens the WAV inputs, and lets Plan place each track at its
 * LBA. The plan then drives the rest: the data files are generated chunk by chunk from it, and the
 * sheet's file positions are worked out from the same stored lengths. Gaps given as PREGAP or
 * POSTGAP take up room on the disc but not in the files, so disc and file positions are counted
 * separately. Failures found here are thrown as DiscMakerError.
 */
#include "tools/discmaker/DiscMaker.h"

#include "system/devices/drive/CdTextPacks.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/ImageFile.h"
#include "system/devices/drive/SheetText.h"
#include "system/devices/drive/WaveFile.h"
#include "tools/discmaker/DemoMusic.h"
#include "tools/discmaker/FrameTag.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>

namespace discmaker {
namespace {

constexpr std::uint32_t kFramesPerSecond = 75;
// Sector headers count time from two seconds before LBA 0, so LBA 0 carries the address 00:02:00.
constexpr std::uint32_t kMsfLbaOffset = 150;
// Frames generated per write; it bounds the buffer, whatever the length of the track.
constexpr std::uint32_t kChunkFrames = 75;

// Formats a plain count of frames without the 150-frame offset, as the sheet needs for lengths and
// positions in a file: 1000 frames give 00:13:25.
std::string Msf(std::uint32_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(frames / (60 * kFramesPerSecond)),
                  unsigned(frames / kFramesPerSecond % 60), unsigned(frames % kFramesPerSecond));
    return text;
}

std::string TwoDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value);
    return text;
}

// A WAV input: where its samples are, and how many frames they fill.
struct WavInput {
    // Stays open from planning until the samples are copied, since GenerateFrames reads from it
    // chunk by chunk.
    std::unique_ptr<drive::ImageFile> file;
    drive::WaveData data;
    std::uint32_t frames = 0;
};

WavInput OpenWavInput(const std::filesystem::path& path) {
    try {
        WavInput input;
        input.file = std::make_unique<drive::ImageFile>(path, "tunavox-mkdisc", 0);
        input.data = drive::ReadWaveLayout(*input.file);
        // Rounds up, so a part of a frame at the end counts as a whole one: 5000 bytes at 2352 per
        // frame make 3 frames. GenerateFrames fills the remainder with silence.
        input.frames = std::uint32_t((input.data.bytes + kBytesPerFrame - 1) / kBytesPerFrame);
        return input;
    } catch (const drive::ImageError& error) {
        // Callers of MakeDisc then have one error type to catch, and the message names the input
        // concerned.
        throw DiscMakerError("WAV input " + path.string() + ": " + error.Detail());
    }
}

// A text goes into a sheet between quotes, which it cannot hold itself.
void CheckText(const std::string& text, const std::string& what) {
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return c == '"' || static_cast<unsigned char>(c) < 0x20; })) {
        throw DiscMakerError(what + " cannot hold a quote or a control character");
    }
}

// Decides whether a CD-Text file is made and named in the sheet. A catalog number or ISRC alone
// does not count as text, though both go into the packs once there is some.
bool HasText(const DiscRecipe& recipe) {
    return !recipe.title.empty() || !recipe.performer.empty() ||
           std::any_of(recipe.tracks.begin(), recipe.tracks.end(),
                       [](const TrackRecipe& track) { return !track.title.empty() || !track.performer.empty(); });
}

// Checks what can be told from the recipe alone, before any file is opened or created. Limits that
// depend on the length of a WAV input are checked later, in Plan and StoredFrames.
void CheckRecipe(const DiscRecipe& recipe) {
    if (recipe.tracks.empty()) throw DiscMakerError("a disc needs at least one track");
    // The last number is first + count - 1: ten tracks from 90 end at 99 and pass, eleven do not.
    // The check for an empty list has to come first, as the sum relies on at least one track.
    if (recipe.firstTrackNumber < 1 || recipe.firstTrackNumber + recipe.tracks.size() - 1 > 99) {
        throw DiscMakerError("track numbers must lie between 1 and 99");
    }
    if (!recipe.catalog.empty() &&
        (recipe.catalog.size() != 13 ||
         !std::all_of(recipe.catalog.begin(), recipe.catalog.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        throw DiscMakerError("a catalog number has exactly 13 digits");
    }
    CheckText(recipe.title, "the title");
    CheckText(recipe.performer, "the performer");
    // A WAVE file opens with a header that gives the size of its data, and WriteDataFiles writes
    // that header from the length of a single track.
    if (recipe.audioFiles == AudioFileType::Wave && recipe.layout != FileLayout::FilePerTrack) {
        throw DiscMakerError("WAVE files need one file per track");
    }
    for (std::size_t i = 0; i < recipe.tracks.size(); ++i) {
        const TrackRecipe& track = recipe.tracks[i];
        const std::string name = "track " + std::to_string(recipe.firstTrackNumber + i);
        CheckText(track.title, name + ": the title");
        CheckText(track.performer, name + ": the performer");
        if (!track.isrc.empty() &&
            (track.isrc.size() != 12 || !std::all_of(track.isrc.begin(), track.isrc.end(), [](char c) {
                 return std::isalnum(static_cast<unsigned char>(c)) != 0;
             }))) {
            throw DiscMakerError(name + ": an ISRC has 12 letters and digits");
        }
        // Both put frames before INDEX 01, but PREGAP frames are absent from the file while INDEX
        // 00 frames are stored in it. The rest of the code may rely on at most one of them being
        // set.
        if (track.pregapFrames != 0 && track.index0Frames != 0) {
            throw DiscMakerError(name + ": give either a PREGAP or INDEX 00 data, not both");
        }
        // GenerateFrames writes data sectors without looking at the signal, yet OpenInputs would
        // still open the WAV and its length would set the track's size.
        if (track.type != TrackType::Audio && track.signal.kind == SignalKind::WavFile) {
            throw DiscMakerError(name + ": a data track cannot come from a WAV file");
        }
    }
}

// Builds the nibble from independent bits, so they combine: a data track with copying permitted
// gives 0x4 + 0x2 = 0x6.
std::uint8_t Control(const TrackRecipe& track) {
    std::uint8_t control = 0;
    if (track.preEmphasis) control |= 0x1;
    if (track.copyPermitted) control |= 0x2;
    if (track.type != TrackType::Audio) control |= 0x4;
    return control;
}

using WavInputs = std::vector<std::optional<WavInput>>;

// Frames of data the track's file holds: its INDEX 00 part and the rest.
std::uint32_t StoredFrames(const TrackRecipe& track, const WavInputs& inputs, std::size_t i) {
    // For a WAV input the recipe's `frames` is ignored and the INDEX 00 part is taken out of the
    // file: 500 frames with 150 before INDEX 01 leave 350 for the track proper. Generated tracks
    // add the two parts instead.
    if (!inputs[i]) return track.index0Frames + track.frames;
    if (inputs[i]->frames <= track.index0Frames) {
        throw DiscMakerError(track.signal.wavFile.string() + " is too short to hold its INDEX 00 part and a track");
    }
    return inputs[i]->frames;
}

// Lays the tracks end to end, with `cursor` as the first free LBA. A track of 300 frames with a
// PREGAP of 150, met at cursor 1000, gets areaStart 1000, start 1150 and end 1450, and the next
// one begins at 1450.
MadeDisc Plan(const DiscRecipe& recipe, const std::filesystem::path& cueSheet, const WavInputs& inputs) {
    MadeDisc disc;
    disc.cueSheet = cueSheet;
    std::uint32_t cursor = 0;
    for (std::size_t i = 0; i < recipe.tracks.size(); ++i) {
        const TrackRecipe& trackRecipe = recipe.tracks[i];
        const std::uint32_t stored = StoredFrames(trackRecipe, inputs, i);
        // Catches a generated track with `frames` set to 0; a WAV input that is too short has
        // already been refused by StoredFrames.
        if (stored <= trackRecipe.index0Frames) throw DiscMakerError("a track needs at least one frame after INDEX 01");
        MadeTrack track;
        track.number = std::uint8_t(recipe.firstTrackNumber + i);
        track.data = trackRecipe.type != TrackType::Audio;
        track.control = Control(trackRecipe);
        track.areaStart = cursor;
        track.start = cursor + trackRecipe.pregapFrames + trackRecipe.index0Frames;
        track.end = cursor + trackRecipe.pregapFrames + stored + trackRecipe.postgapFrames;
        cursor = track.end;
        disc.tracks.push_back(track);
    }
    disc.leadOut = cursor;
    const std::string stem = cueSheet.stem().string();
    const std::filesystem::path folder = cueSheet.parent_path();
    // The order of `files` is relied on later: one entry for the whole disc, or entry i for track
    // i.
    if (recipe.layout == FileLayout::SingleFile) {
        disc.files.push_back(folder / (stem + ".bin"));
    } else {
        for (std::size_t i = 0; i < recipe.tracks.size(); ++i) {
            // Data tracks keep .bin even when audio goes into WAVE files. The extension chosen
            // here later decides both whether a header is written and which file type the sheet
            // names.
            const bool wave = recipe.audioFiles == AudioFileType::Wave && recipe.tracks[i].type == TrackType::Audio;
            disc.files.push_back(folder / (stem + "-" + TwoDigits(disc.tracks[i].number) + (wave ? ".wav" : ".bin")));
        }
    }
    return disc;
}

// The same, of a planned track: its area without the generated gaps.
std::uint32_t StoredFrames(const MadeTrack& made, const TrackRecipe& track) {
    // Works back from the plan, so the length of a WAV input need not be looked up again; it gives
    // the same number that Plan used as `stored`.
    return made.end - made.areaStart - track.pregapFrames - track.postgapFrames;
}

// Puts the tens in the high four bits and the units in the low four, so 59 becomes 0x59. Values up
// to 99 fit.
std::uint8_t Bcd(std::uint32_t value) { return std::uint8_t((value / 10) << 4 | (value % 10)); }

// A raw data sector: sync pattern, header with its address, zero user data.
// The error-correction fields stay zero; nothing here reads them.
void WriteDataSector(std::uint32_t lba, TrackType type, std::uint8_t* sector) {
    std::fill(sector, sector + kBytesPerFrame, std::uint8_t(0));
    // Leaves bytes 0 and 11 at zero: the sync pattern is ten 0xFF bytes between two zero bytes.
    std::fill(sector + 1, sector + 11, std::uint8_t(0xFF));
    // The header holds the position on the disc, not in the file: LBA 0 becomes 150 and is stored
    // as 00 02 00.
    const std::uint32_t address = lba + kMsfLbaOffset;
    sector[12] = Bcd(address / (60 * kFramesPerSecond));
    sector[13] = Bcd(address / kFramesPerSecond % 60);
    sector[14] = Bcd(address % kFramesPerSecond);
    sector[15] = type == TrackType::Mode1 ? 1 : 2;
}

void WriteSine(const Signal& signal, std::uint64_t firstSample, std::span<std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        // Time comes from the sample's number within the track's stored data, not from the start
        // of the chunk, so the wave runs on smoothly from one chunk to the next.
        const double time = double(firstSample + i / 4) / 44100.0;
        const double phase = 2 * std::numbers::pi * signal.frequency * time;
        const double value = std::round(signal.amplitude * 32767.0 * std::sin(phase));
        // An amplitude above 1 is cut off at full scale; without the clamp the value could fall
        // outside the range of 16 bits.
        const auto sample = std::uint16_t(std::int16_t(std::clamp(value, -32768.0, 32767.0)));
        bytes[i] = bytes[i + 2] = std::uint8_t(sample);
        bytes[i + 1] = bytes[i + 3] = std::uint8_t(sample >> 8);
    }
}

// Fills bytes with the track's stored frames from frame `first` on; frame 0
// of the file lies at LBA fileLba.
void GenerateFrames(const TrackRecipe& track, const std::optional<WavInput>& input, std::uint32_t fileLba,
                    std::uint32_t first, std::span<std::uint8_t> bytes) {
    const std::uint32_t count = std::uint32_t(bytes.size() / kBytesPerFrame);
    if (track.type != TrackType::Audio) {
        for (std::uint32_t i = 0; i < count; ++i) {
            WriteDataSector(fileLba + first + i, track.type, bytes.data() + std::size_t(i) * kBytesPerFrame);
        }
        return;
    }
    switch (track.signal.kind) {
    // Takes the LBA on the disc, while the sine and the tune's melody count from the track's first
    // stored frame.
    case SignalKind::FrameTagged: WriteTaggedBytes(fileLba + first, bytes); break;
    case SignalKind::Silence: std::fill(bytes.begin(), bytes.end(), std::uint8_t(0)); break;
    case SignalKind::Sine: WriteSine(track.signal, std::uint64_t(first) * kSamplesPerFrame, bytes); break;
    case SignalKind::DemoTune:
        // Passes both positions: the melody starts anew with the track, and the drone follows the
        // disc so that it does not break between tracks.
        WriteDemoTune(track.signal.tune, std::uint64_t(first) * kSamplesPerFrame,
                      std::uint64_t(fileLba + first) * kSamplesPerFrame, bytes);
        break;
    case SignalKind::WavFile: {
        // Clears the buffer first because the last frame may be partly filled. With 5000 bytes of
        // samples the three frames take 7056 bytes, and the last 2056 stay silent.
        std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
        const std::uint64_t offset = std::uint64_t(first) * kBytesPerFrame;
        // The subtraction cannot wrap: `first` is below the frame count, which was rounded up from
        // the same byte count, so the offset lies inside the data.
        const std::uint64_t take = std::min<std::uint64_t>(bytes.size(), input->data.bytes - offset);
        if (!input->file->ReadAt(input->data.offset + offset, bytes.first(std::size_t(take)))) {
            throw DiscMakerError("cannot read " + input->file->Path().string());
        }
        break;
    }
    }
}

// One data file being written, with stream failures turned into DiscMakerError. Call Close after
// the last Write: the destructor closes the stream too, but reports nothing if that fails.
class OutputFile {
public:
    OutputFile(const std::filesystem::path& path, bool wave, std::uint64_t dataBytes)
        : path_(path), stream_(path, std::ios::binary | std::ios::trunc) {
        if (!stream_) throw DiscMakerError("cannot create " + path.string());
        // The header goes out ahead of the samples, so the caller has to know the exact data size
        // when it creates the file.
        if (wave) WriteWaveHeader(dataBytes);
    }

    void Write(std::span<const std::uint8_t> bytes) {
        stream_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!stream_) throw DiscMakerError("cannot write " + path_.string() + " (is the disc full?)");
    }

    void Close() {
        // Closing flushes what is still buffered, so a write error may show up only here; the
        // state is tested after it for that reason.
        stream_.close();
        if (!stream_) throw DiscMakerError("cannot finish " + path_.string());
    }

private:
    void WriteWaveHeader(std::uint64_t dataBytes) {
        std::uint8_t header[44] = {'R',  'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                   ' ',  16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                   0x02, 0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
        auto store = [&](int at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) header[at + i] = std::uint8_t(value >> (8 * i));
        };
        // The first size counts what follows its own field: the 44 header bytes less the first 8,
        // plus the data. One frame of 2352 bytes gives 2388 here and 2352 in the second field.
        store(4, std::uint32_t(36 + dataBytes));
        store(40, std::uint32_t(dataBytes));
        Write(header);
    }

    std::filesystem::path path_;
    std::ofstream stream_;
};

void WriteTrackData(const TrackRecipe& track, const MadeTrack& made, const std::optional<WavInput>& input,
                    OutputFile& output) {
    const std::uint32_t stored = StoredFrames(made, track);
    // LBA of the first frame that is stored in the file. INDEX 00 data is stored, so it is stepped
    // back over; a PREGAP is not, so for such a track this is INDEX 01 itself.
    const std::uint32_t fileLba = made.start - track.index0Frames;
    std::vector<std::uint8_t> chunk(std::size_t(kChunkFrames) * kBytesPerFrame);
    for (std::uint32_t first = 0; first < stored; first += kChunkFrames) {
        // The last round takes what is left: 160 stored frames are written as 75, 75 and 10.
        const std::uint32_t count = std::min(kChunkFrames, stored - first);
        const std::span<std::uint8_t> bytes(chunk.data(), std::size_t(count) * kBytesPerFrame);
        GenerateFrames(track, input, fileLba, first, bytes);
        output.Write(bytes);
    }
}

void WriteDataFiles(const DiscRecipe& recipe, const MadeDisc& disc, const WavInputs& inputs) {
    std::unique_ptr<OutputFile> output;
    for (std::size_t i = 0; i < recipe.tracks.size(); ++i) {
        const MadeTrack& made = disc.tracks[i];
        // In a single file the first track opens it and the others append to it in order; with a
        // file per track each round opens a new one.
        if (recipe.layout == FileLayout::FilePerTrack || i == 0) {
            // Closed explicitly before it is replaced, so that a failure to finish the previous
            // file is thrown and not lost in the destructor.
            if (output) output->Close();
            const std::filesystem::path& path = disc.files[recipe.layout == FileLayout::FilePerTrack ? i : 0];
            // Matters for WAVE files alone, and CheckRecipe has made sure that each of those holds
            // one track.
            const std::uint64_t bytes = std::uint64_t(StoredFrames(made, recipe.tracks[i])) * kBytesPerFrame;
            output = std::make_unique<OutputFile>(path, path.extension() == ".wav", bytes);
        }
        WriteTrackData(recipe.tracks[i], made, inputs[i], *output);
    }
    // There is a file to close here, since CheckRecipe refuses a recipe without tracks.
    output->Close();
}

std::filesystem::path CdTextFileOf(const std::filesystem::path& cueSheet) {
    return std::filesystem::path(cueSheet).replace_extension(".cdt");
}

// The recipe's text as the packs a CD-Text file holds: one English block,
// with the catalogue number and ISRCs as burning programs add them.
std::vector<std::uint8_t> CdTextPacks(const DiscRecipe& recipe, const MadeDisc& disc) {
    drive::CdText text;
    text.firstTrack = disc.tracks.front().number;
    text.lastTrack = disc.tracks.back().number;
    drive::CdTextBlock& block = text.blocks.emplace_back();
    // Builds one kind of text as a list with the disc's own entry first and then one for each
    // track. Empty texts are kept as empty entries, so that position n still belongs to the nth
    // track.
    auto column = [&](std::uint8_t type, const std::string& disc_, auto track) {
        std::vector<std::string> values{drive::Latin1Of(disc_)};
        for (const TrackRecipe& recipeTrack : recipe.tracks) values.push_back(drive::Latin1Of(track(recipeTrack)));
        block.texts[type] = std::move(values);
    };
    column(drive::kCdTextTitle, recipe.title, [](const TrackRecipe& track) { return track.title; });
    column(drive::kCdTextPerformer, recipe.performer, [](const TrackRecipe& track) { return track.performer; });
    column(drive::kCdTextUpcIsrc, recipe.catalog, [](const TrackRecipe& track) { return track.isrc; });
    auto packs = drive::EncodeCdTextPacks(text);
    if (!packs) throw DiscMakerError("the text does not fit in the CD-Text of a disc");
    return std::move(*packs);
}

std::string CueText(const DiscRecipe& recipe, const MadeDisc& disc) {
    std::ostringstream text;
    text << "REM written by tunavox-mkdisc\n";
    if (!recipe.catalog.empty()) text << "CATALOG " << recipe.catalog << "\n";
    // The same condition as in MakeDisc, so the sheet names a CD-Text file exactly when one is to
    // be written. The two must change together.
    if (recipe.cdTextFile && HasText(recipe))
        text << "CDTEXTFILE \"" << CdTextFileOf(disc.cueSheet).filename().string() << "\"\n";
    if (!recipe.title.empty()) text << "TITLE \"" << recipe.title << "\"\n";
    if (!recipe.performer.empty()) text << "PERFORMER \"" << recipe.performer << "\"\n";
    // INDEX times count within the file, so gaps are left out. If track 1 stores 300 frames and
    // has a POSTGAP of 150, track 2 in the same file gets INDEX 01 at 00:04:00, although it starts
    // at LBA 450.
    std::uint32_t fileFrame = 0;  // frames of the current file before this track's data
    for (std::size_t i = 0; i < recipe.tracks.size(); ++i) {
        const TrackRecipe& track = recipe.tracks[i];
        const MadeTrack& made = disc.tracks[i];
        if (recipe.layout == FileLayout::FilePerTrack || i == 0) {
            const std::filesystem::path& file = disc.files[recipe.layout == FileLayout::FilePerTrack ? i : 0];
            text << "FILE \"" << file.filename().string() << "\" " << (file.extension() == ".wav" ? "WAVE" : "BINARY")
                 << "\n";
            fileFrame = 0;
        }
        // Indexed by the value of TrackType, so the order must match that enum.
        static const char* const kModes[] = {"AUDIO", "MODE1/2352", "MODE2/2352"};
        text << "  TRACK " << TwoDigits(made.number) << " " << kModes[int(track.type)] << "\n";
        if (track.copyPermitted || track.preEmphasis) {
            text << "    FLAGS" << (track.copyPermitted ? " DCP" : "") << (track.preEmphasis ? " PRE" : "") << "\n";
        }
        if (!track.title.empty()) text << "    TITLE \"" << track.title << "\"\n";
        if (!track.performer.empty()) text << "    PERFORMER \"" << track.performer << "\"\n";
        if (!track.isrc.empty()) text << "    ISRC " << track.isrc << "\n";
        if (track.pregapFrames != 0) text << "    PREGAP " << Msf(track.pregapFrames) << "\n";
        if (track.index0Frames != 0) text << "    INDEX 00 " << Msf(fileFrame) << "\n";
        // Without INDEX 00 data this is the position where the track's stored part begins;
        // otherwise it lies that many frames further on.
        text << "    INDEX 01 " << Msf(fileFrame + track.index0Frames) << "\n";
        if (track.postgapFrames != 0) text << "    POSTGAP " << Msf(track.postgapFrames) << "\n";
        fileFrame += StoredFrames(made, track);
    }
    return text.str();
}

// Runs before any output is created, so a missing or unreadable WAV input stops the work with no
// file written.
WavInputs OpenInputs(const DiscRecipe& recipe) {
    WavInputs inputs(recipe.tracks.size());
    for (std::size_t i = 0; i < recipe.tracks.size(); ++i) {
        const Signal& signal = recipe.tracks[i].signal;
        if (signal.kind == SignalKind::WavFile) inputs[i] = OpenWavInput(signal.wavFile);
    }
    return inputs;
}

}  // namespace

DiscRecipe DemoDiscRecipe() {
    DiscRecipe recipe;
    // Each track takes its length from the tune itself and has no gaps: 480, 450, 450 and 424
    // frames, so the data track begins at LBA 1804.
    for (unsigned tune = 1; tune <= kDemoTunes; ++tune) {
        TrackRecipe track;
        track.signal.kind = SignalKind::DemoTune;
        track.signal.tune = tune;
        track.frames = DemoTuneFrames(tune);
        track.title = DemoTuneName(tune);
        recipe.tracks.push_back(track);
    }
    recipe.title = "The tunavox Demo";
    recipe.performer = "tunavox";
    TrackRecipe data;
    data.type = TrackType::Mode1;
    // Two seconds, or 150 sectors, which puts the lead-out at LBA 1954.
    data.frames = 2 * kFramesPerSecond;
    recipe.tracks.push_back(data);
    return recipe;
}

// The order of steps matters: the plan needs the lengths of the WAV inputs, and both the data
// files and the sheet need the plan. The sheet is written after the data files, so a failure among
// those leaves no new sheet naming them.
MadeDisc MakeDisc(const DiscRecipe& recipe, const std::filesystem::path& cueSheet) {
    CheckRecipe(recipe);
    const WavInputs inputs = OpenInputs(recipe);
    const MadeDisc disc = Plan(recipe, cueSheet, inputs);
    WriteDataFiles(recipe, disc, inputs);
    std::ofstream sheet(cueSheet, std::ios::binary | std::ios::trunc);
    sheet << CueText(recipe, disc);
    sheet.close();
    // Tested once after closing, which covers a failed open, write or flush alike, since a stream
    // keeps its error state.
    if (!sheet) throw DiscMakerError("cannot write " + cueSheet.string());
    if (recipe.cdTextFile && HasText(recipe)) {
        const std::vector<std::uint8_t> packs = CdTextPacks(recipe, disc);
        std::ofstream file(CdTextFileOf(cueSheet), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(packs.data()), std::streamsize(packs.size()));
        file.close();
        if (!file) throw DiscMakerError("cannot write " + CdTextFileOf(cueSheet).string());
    }
    return disc;
}

}  // namespace discmaker
