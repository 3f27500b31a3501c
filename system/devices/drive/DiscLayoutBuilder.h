// Lays a disc out frame by frame for the sheet parsers: data-file stretches
// and generated silence are appended at a cursor that starts at LBA 0, and
// tracks and indices are marked at the cursor. Finish checks that the result
// is a disc a drive could hold. Errors name the sheet and the line at fault.
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace drive {

class DiscLayoutBuilder {
public:
    explicit DiscLayoutBuilder(std::string sheetName);

    int AddFile(ImageFile file);
    const ImageFile& File(int file) const { return files_[std::size_t(file)]; }
    std::uint32_t Cursor() const { return cursor_; }

    enum class SampleOrder { AsStored, Swapped };

    // byteCount bytes from byteOffset on; a partial last frame is padded with
    // zeros when read. Swapped: the file holds big-endian samples.
    void AppendFile(int file, std::uint64_t byteOffset, std::uint64_t byteCount, int line,
                    SampleOrder order = SampleOrder::AsStored);
    void AppendSilence(std::uint32_t frames, int line);

    void BeginTrack(std::uint8_t number, TrackMode mode, std::uint8_t control, std::string isrc, int line);
    void AddIndex(std::uint8_t number, int line);  // at the cursor, in the current track
    void AddIndexAt(std::uint8_t number, std::uint32_t lba, int line);

    DiscImage Finish(std::string catalog);

private:
    void Advance(std::uint32_t frames, int line);
    void CheckTrack(std::size_t track, std::uint32_t end) const;

    std::string sheetName_;
    std::vector<ImageFile> files_;
    std::vector<FrameSegment> segments_;
    std::vector<Track> tracks_;
    std::vector<int> trackLines_;
    std::uint32_t cursor_ = 0;
};

}  // namespace drive
