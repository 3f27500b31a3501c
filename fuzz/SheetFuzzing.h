// Shared by the CUE and the cdrdao TOC targets: the fuzzed bytes become a
// sheet in the target's private folder, beside fixed data files it may name
// (data.bin, raw sectors; data.wav, CD audio in a WAVE file; part.wav, the
// same ending inside a frame), and the image loader opens it as the image
// drive would.
//
// The loader takes any path a sheet names, absolute ones and ones that climb
// out with "..", as a sheet written by hand may. A fuzzed sheet must not
// reach files outside the private folder (a FIFO or a device there could
// block the run), so a sheet that might name a file with a slash or a
// backslash in it is skipped: every name it can give then stays in the
// folder (".." and "" name folders, which the loader refuses as data files).
#pragma once

#include "fuzz/FuzzCheck.h"
#include "fuzz/PrivateFolder.h"
#include "system/devices/drive/DiscImage.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/ImageLoader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// As long as the data files of the shared images, so that their sheets open.
inline constexpr std::uint32_t kDataFrames = 302;

inline std::string DataSectors() {
    std::string bytes(kDataFrames * drive::kFrameBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 1);
    return bytes;
}

// CD audio in a WAVE file: the first dataBytes of DataSectors().
inline std::string DataWave(std::uint32_t dataBytes) {
    std::string header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0",
                       44);
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = char((dataBytes + 36) >> (8 * i));
        header[40 + i] = char(dataBytes >> (8 * i));
    }
    return header + DataSectors().substr(0, dataBytes);
}

// The folder with the fixed data files, made on first use.
class SheetFolder : public PrivateFolder {
public:
    SheetFolder() {
        Write("data.bin", DataSectors());
        Write("data.wav", DataWave(kDataFrames * drive::kFrameBytes));
        Write("part.wav", DataWave(kDataFrames * drive::kFrameBytes - 1000));
    }
};

// What every image that opens must be: at most 99 tracks numbered 1 to 99
// in rising order before a lead-out on the disc, each with an INDEX 01 and
// indices numbered 0 to 99 that rise in number and address; frames that
// cover LBA 0 to the lead-out without holes; and every track's first frame
// readable from the unchanged files.
inline void CheckImage(const drive::DiscImage& image) {
    const auto& tracks = image.Tracks();
    FUZZ_EXPECT(!tracks.empty() && tracks.size() <= std::size_t(drive::kMaxTracks));
    FUZZ_EXPECT(image.LeadOut() <= drive::kMaxLeadOut);
    std::uint32_t previousLba = 0;
    int previousTrack = 0;
    for (const drive::Track& track : tracks) {
        FUZZ_EXPECT(track.number > previousTrack && track.number <= drive::kMaxTracks);
        previousTrack = track.number;
        FUZZ_EXPECT(!track.indices.empty());
        FUZZ_EXPECT(track.indices.front().lba >= previousLba);
        int previousIndex = -1;
        bool hasStart = false;
        for (const drive::TrackIndex& index : track.indices) {
            FUZZ_EXPECT(index.number > previousIndex && index.number <= 99);
            FUZZ_EXPECT(index.lba >= previousLba);
            previousIndex = index.number;
            previousLba = index.lba;
            hasStart = hasStart || index.number == 1;
        }
        FUZZ_EXPECT(hasStart);
        FUZZ_EXPECT(track.Start() < image.LeadOut());
    }
    std::uint32_t covered = 0;
    for (const drive::FrameSegment& segment : image.Segments()) {
        FUZZ_EXPECT(segment.firstLba == covered);
        covered += segment.frameCount;
    }
    FUZZ_EXPECT(covered == image.LeadOut());
    std::vector<std::uint8_t> frame(drive::kFrameBytes);
    for (const drive::Track& track : tracks) FUZZ_EXPECT(image.ReadFrames(track.Start(), 1, frame));
    FUZZ_EXPECT(image.ReadFrames(image.LeadOut() - 1, 1, frame));
}

// A CUE sheet names files on FILE lines, quoted or not: any line with the
// word FILE in it (in any case) and a slash or a backslash might do so.
inline bool CueMayNamePathOutside(std::string_view text) {
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line(text.substr(start, end - start));
        for (char& c : line) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (line.find("FILE") != std::string::npos && line.find_first_of("/\\") != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

// A cdrdao TOC names files only in quoted texts. Read as its tokenizer reads
// it (a "//" where a token would start begins a comment; a quoted text ends
// at its quote or its line; a word ends at a blank, a brace or a quote), a
// quoted text with a slash or a backslash in it might make a name.
inline bool TocMayNamePathOutside(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}') {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = std::min(text.find('\n', at), text.size());
        } else if (c == '"') {
            for (++at; at < text.size() && text[at] != '"' && text[at] != '\n'; ++at) {
                if (text[at] == '/' || text[at] == '\\') return true;
            }
            ++at;
        } else {
            at = std::min(text.find_first_of(" \t\r\n{}\"", at), text.size());
        }
    }
    return false;
}

// Opens the bytes as a sheet named sheetName, unless mayNamePathOutside says
// it might reach past the folder; 0 whether or not it opened.
inline int OpenFuzzedSheet(const std::uint8_t* data, std::size_t size, std::string_view sheetName,
                           bool (*mayNamePathOutside)(std::string_view)) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (mayNamePathOutside(text)) return 0;
    static const SheetFolder folder;
    const auto sheet = folder.Write(sheetName, text);
    try {
        CheckImage(drive::LoadDiscImage(sheet));
    } catch (const drive::ImageError& error) {
        FUZZ_EXPECT(!error.Detail().empty());
    }
    return 0;
}

}  // namespace fuzz
