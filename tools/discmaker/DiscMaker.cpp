#include "tools/discmaker/DiscMaker.h"

#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/ImageFile.h"
#include "system/devices/drive/WaveFile.h"
#include "tools/discmaker/FrameTag.h"

#include <algorithm>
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
constexpr std::uint32_t kMsfLbaOffset = 150;
constexpr std::uint32_t kChunkFrames = 75;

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
    std::unique_ptr<drive::ImageFile> file;
    drive::WaveData data;
    std::uint32_t frames = 0;
};

WavInput OpenWavInput(const std::filesystem::path& path) {
    try {
        WavInput input;
        input.file = std::make_unique<drive::ImageFile>(path, "tunavox-mkdisc", 0);
        input.data = drive::ReadWaveLayout(*input.file);
        input.frames = std::uint32_t((input.data.bytes + kBytesPerFrame - 1) / kBytesPerFrame);
        return input;
    } catch (const drive::ImageError& error) {
        throw DiscMakerError("WAV input " + path.string() + ": " + error.Detail());
    }
}

void CheckSpec(const DiscSpec& spec) {
    if (spec.tracks.empty()) throw DiscMakerError("a disc needs at least one track");
    if (spec.firstTrackNumber < 1 || spec.firstTrackNumber + spec.tracks.size() - 1 > 99) {
        throw DiscMakerError("track numbers must lie between 1 and 99");
    }
    if (!spec.catalog.empty() && (spec.catalog.size() != 13 ||
                                  !std::all_of(spec.catalog.begin(), spec.catalog.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; }))) {
        throw DiscMakerError("a catalog number has exactly 13 digits");
    }
    if (spec.audioFiles == AudioFileType::Wave && spec.layout != FileLayout::FilePerTrack) {
        throw DiscMakerError("WAVE files need one file per track");
    }
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec& track = spec.tracks[i];
        const std::string name = "track " + std::to_string(spec.firstTrackNumber + i);
        if (track.pregapFrames != 0 && track.index0Frames != 0) {
            throw DiscMakerError(name + ": give either a PREGAP or INDEX 00 data, not both");
        }
        if (track.type != TrackType::Audio && track.signal.kind == SignalKind::WavFile) {
            throw DiscMakerError(name + ": a data track cannot come from a WAV file");
        }
    }
}

std::uint8_t Control(const TrackSpec& track) {
    std::uint8_t control = 0;
    if (track.preEmphasis) control |= 0x1;
    if (track.copyPermitted) control |= 0x2;
    if (track.type != TrackType::Audio) control |= 0x4;
    return control;
}

// Frames of data the track's file holds: its INDEX 00 part and the rest.
std::uint32_t StoredFrames(const TrackSpec& track, const std::vector<std::optional<WavInput>>& inputs, std::size_t i) {
    if (!inputs[i]) return track.index0Frames + track.frames;
    if (inputs[i]->frames <= track.index0Frames) {
        throw DiscMakerError(track.signal.wavFile.string() + " is too short to hold its INDEX 00 part and a track");
    }
    return inputs[i]->frames;
}

MadeDisc Plan(const DiscSpec& spec, const std::filesystem::path& cueSheet,
              const std::vector<std::optional<WavInput>>& inputs) {
    MadeDisc disc;
    disc.cueSheet = cueSheet;
    std::uint32_t cursor = 0;
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec& trackSpec = spec.tracks[i];
        const std::uint32_t stored = StoredFrames(trackSpec, inputs, i);
        if (stored <= trackSpec.index0Frames) throw DiscMakerError("a track needs at least one frame after INDEX 01");
        MadeTrack track;
        track.number = std::uint8_t(spec.firstTrackNumber + i);
        track.data = trackSpec.type != TrackType::Audio;
        track.control = Control(trackSpec);
        track.areaStart = cursor;
        track.start = cursor + trackSpec.pregapFrames + trackSpec.index0Frames;
        track.end = cursor + trackSpec.pregapFrames + stored + trackSpec.postgapFrames;
        cursor = track.end;
        disc.tracks.push_back(track);
    }
    disc.leadOut = cursor;
    const std::string stem = cueSheet.stem().string();
    const std::filesystem::path folder = cueSheet.parent_path();
    if (spec.layout == FileLayout::SingleFile) {
        disc.files.push_back(folder / (stem + ".bin"));
    } else {
        for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
            const bool wave = spec.audioFiles == AudioFileType::Wave && spec.tracks[i].type == TrackType::Audio;
            disc.files.push_back(folder / (stem + "-" + TwoDigits(disc.tracks[i].number) + (wave ? ".wav" : ".bin")));
        }
    }
    return disc;
}

std::uint8_t Bcd(std::uint32_t value) { return std::uint8_t((value / 10) << 4 | (value % 10)); }

// A raw data sector: sync pattern, header with its address, zero user data.
// The error-correction fields stay zero; nothing here reads them.
void WriteDataSector(std::uint32_t lba, TrackType type, std::uint8_t* sector) {
    std::fill(sector, sector + kBytesPerFrame, std::uint8_t(0));
    std::fill(sector + 1, sector + 11, std::uint8_t(0xFF));
    const std::uint32_t address = lba + kMsfLbaOffset;
    sector[12] = Bcd(address / (60 * kFramesPerSecond));
    sector[13] = Bcd(address / kFramesPerSecond % 60);
    sector[14] = Bcd(address % kFramesPerSecond);
    sector[15] = type == TrackType::Mode1 ? 1 : 2;
}

void WriteSine(const Signal& signal, std::uint64_t firstSample, std::span<std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const double time = double(firstSample + i / 4) / 44100.0;
        const double value = std::round(signal.amplitude * 32767.0 * std::sin(2 * std::numbers::pi * signal.frequency * time));
        const auto sample = std::uint16_t(std::int16_t(std::clamp(value, -32768.0, 32767.0)));
        bytes[i] = bytes[i + 2] = std::uint8_t(sample);
        bytes[i + 1] = bytes[i + 3] = std::uint8_t(sample >> 8);
    }
}

// Fills bytes with the track's stored frames from frame `first` on; frame 0
// of the file lies at LBA fileLba.
void GenerateFrames(const TrackSpec& track, const std::optional<WavInput>& input, std::uint32_t fileLba,
                    std::uint32_t first, std::span<std::uint8_t> bytes) {
    const std::uint32_t count = std::uint32_t(bytes.size() / kBytesPerFrame);
    if (track.type != TrackType::Audio) {
        for (std::uint32_t i = 0; i < count; ++i) {
            WriteDataSector(fileLba + first + i, track.type, bytes.data() + std::size_t(i) * kBytesPerFrame);
        }
        return;
    }
    switch (track.signal.kind) {
        case SignalKind::FrameTagged: WriteTaggedBytes(fileLba + first, bytes); break;
        case SignalKind::Silence: std::fill(bytes.begin(), bytes.end(), std::uint8_t(0)); break;
        case SignalKind::Sine: WriteSine(track.signal, std::uint64_t(first) * kSamplesPerFrame, bytes); break;
        case SignalKind::WavFile: {
            std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
            const std::uint64_t offset = std::uint64_t(first) * kBytesPerFrame;
            const std::uint64_t take = std::min<std::uint64_t>(bytes.size(), input->data.bytes - offset);
            if (!input->file->ReadAt(input->data.offset + offset, bytes.first(std::size_t(take)))) {
                throw DiscMakerError("cannot read " + input->file->Path().string());
            }
            break;
        }
    }
}

class OutputFile {
public:
    OutputFile(const std::filesystem::path& path, bool wave, std::uint64_t dataBytes)
        : path_(path), stream_(path, std::ios::binary | std::ios::trunc) {
        if (!stream_) throw DiscMakerError("cannot create " + path.string());
        if (wave) WriteWaveHeader(dataBytes);
    }

    void Write(std::span<const std::uint8_t> bytes) {
        stream_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!stream_) throw DiscMakerError("cannot write " + path_.string() + " (is the disc full?)");
    }

    void Close() {
        stream_.close();
        if (!stream_) throw DiscMakerError("cannot finish " + path_.string());
    }

private:
    void WriteWaveHeader(std::uint64_t dataBytes) {
        std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                   16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
                                   4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
        auto store = [&](int at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) header[at + i] = std::uint8_t(value >> (8 * i));
        };
        store(4, std::uint32_t(36 + dataBytes));
        store(40, std::uint32_t(dataBytes));
        Write(header);
    }

    std::filesystem::path path_;
    std::ofstream stream_;
};

void WriteTrackData(const TrackSpec& track, const MadeTrack& made, const std::optional<WavInput>& input,
                    OutputFile& output) {
    const std::uint32_t stored = made.end - made.areaStart - track.pregapFrames - track.postgapFrames;
    const std::uint32_t fileLba = made.start - track.index0Frames;
    std::vector<std::uint8_t> chunk(std::size_t(kChunkFrames) * kBytesPerFrame);
    for (std::uint32_t first = 0; first < stored; first += kChunkFrames) {
        const std::uint32_t count = std::min(kChunkFrames, stored - first);
        const std::span<std::uint8_t> bytes(chunk.data(), std::size_t(count) * kBytesPerFrame);
        GenerateFrames(track, input, fileLba, first, bytes);
        output.Write(bytes);
    }
}

void WriteDataFiles(const DiscSpec& spec, const MadeDisc& disc, const std::vector<std::optional<WavInput>>& inputs) {
    std::unique_ptr<OutputFile> output;
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const MadeTrack& made = disc.tracks[i];
        if (spec.layout == FileLayout::FilePerTrack || i == 0) {
            if (output) output->Close();
            const std::filesystem::path& path = disc.files[spec.layout == FileLayout::FilePerTrack ? i : 0];
            const std::uint64_t bytes = std::uint64_t(made.end - made.areaStart - spec.tracks[i].pregapFrames -
                                                      spec.tracks[i].postgapFrames) * kBytesPerFrame;
            output = std::make_unique<OutputFile>(path, path.extension() == ".wav", bytes);
        }
        WriteTrackData(spec.tracks[i], made, inputs[i], *output);
    }
    output->Close();
}

std::string CueText(const DiscSpec& spec, const MadeDisc& disc) {
    std::ostringstream text;
    text << "REM written by tunavox-mkdisc\n";
    if (!spec.catalog.empty()) text << "CATALOG " << spec.catalog << "\n";
    std::uint32_t fileFrame = 0;   // frames of the current file before this track's data
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec& track = spec.tracks[i];
        const MadeTrack& made = disc.tracks[i];
        if (spec.layout == FileLayout::FilePerTrack || i == 0) {
            const std::filesystem::path& file = disc.files[spec.layout == FileLayout::FilePerTrack ? i : 0];
            text << "FILE \"" << file.filename().string() << "\" " << (file.extension() == ".wav" ? "WAVE" : "BINARY")
                 << "\n";
            fileFrame = 0;
        }
        static const char* const kModes[] = {"AUDIO", "MODE1/2352", "MODE2/2352"};
        text << "  TRACK " << TwoDigits(made.number) << " " << kModes[int(track.type)] << "\n";
        if (track.copyPermitted || track.preEmphasis) {
            text << "    FLAGS" << (track.copyPermitted ? " DCP" : "") << (track.preEmphasis ? " PRE" : "") << "\n";
        }
        if (track.pregapFrames != 0) text << "    PREGAP " << Msf(track.pregapFrames) << "\n";
        if (track.index0Frames != 0) text << "    INDEX 00 " << Msf(fileFrame) << "\n";
        text << "    INDEX 01 " << Msf(fileFrame + track.index0Frames) << "\n";
        if (track.postgapFrames != 0) text << "    POSTGAP " << Msf(track.postgapFrames) << "\n";
        fileFrame += made.end - made.areaStart - track.pregapFrames - track.postgapFrames;
    }
    return text.str();
}

std::vector<std::optional<WavInput>> OpenInputs(const DiscSpec& spec) {
    std::vector<std::optional<WavInput>> inputs(spec.tracks.size());
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        if (spec.tracks[i].signal.kind == SignalKind::WavFile) inputs[i] = OpenWavInput(spec.tracks[i].signal.wavFile);
    }
    return inputs;
}

}  // namespace

MadeDisc PlanDisc(const DiscSpec& spec, const std::filesystem::path& cueSheet) {
    CheckSpec(spec);
    return Plan(spec, cueSheet, OpenInputs(spec));
}

MadeDisc MakeDisc(const DiscSpec& spec, const std::filesystem::path& cueSheet) {
    CheckSpec(spec);
    const std::vector<std::optional<WavInput>> inputs = OpenInputs(spec);
    const MadeDisc disc = Plan(spec, cueSheet, inputs);
    WriteDataFiles(spec, disc, inputs);
    std::ofstream sheet(cueSheet, std::ios::binary | std::ios::trunc);
    sheet << CueText(spec, disc);
    sheet.close();
    if (!sheet) throw DiscMakerError("cannot write " + cueSheet.string());
    return disc;
}

}  // namespace discmaker
