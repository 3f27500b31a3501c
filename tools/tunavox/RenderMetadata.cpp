/*
 * Gathers a disc's text, codes and IDs into one RenderDiscInfo and turns that into FLAC tags, a
 * FLAC cue sheet block and CUE text. ReadRenderDiscInfo comes first and fills the struct except
 * for ids, which it leaves empty; the other functions only read it. Texts, ISRCs and IDs of a
 * track are looked up by its number, and what is not known is left out of the tags and the CUE
 * text. Both sheets get their positions by adding up the frames of the tracks passed in.
 */
#include "tools/tunavox/RenderMetadata.h"
#include "tools/tunavox/PlayPlan.h"

#include "tools/tunavox/DiscIdentity.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

// Walks back from the last track, whose flag sits one index below its position, so data tracks at
// the end are skipped: with three tracks and the third one data, it returns disc.Number(2). A disc
// without audio tracks gives 0.
unsigned LastAudioNumber(const DiscLayout& disc) {
    for (unsigned track = disc.toc.TrackCount; track >= 1; --track) {
        if (!disc.toc.DataTrack[track - 1]) return disc.Number(track);
    }
    return 0;
}

// Pads to at least two digits: 5 gives "05", while 100 stays "100".
std::string TwoDigits(unsigned number) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", number);
    return text;
}

// A CUE sheet's quoted text cannot hold a quote.
std::string Quoted(std::string text) {
    for (char& c : text) {
        if (c == '"') c = '\'';
    }
    return "\"" + text + "\"";
}

std::string TrackArtist(const RenderDiscInfo& info, unsigned number) {
    const std::string performer = info.text.Track(number).performer;
    return performer.empty() ? info.text.artist : performer;
}

void AddIfKnown(std::vector<FlacTag>& tags, const char* name, const std::string& value) {
    if (!value.empty()) tags.emplace_back(name, value);
}

// A name given several values is repeated, one value each.
void AddEach(std::vector<FlacTag>& tags, const char* name, const std::vector<std::string>& values) {
    for (const std::string& value : values) tags.emplace_back(name, value);
}

// What the whole disc and every one of its tracks say of the release.
void AddReleaseTags(std::vector<FlacTag>& tags, const RenderDiscInfo& info) {
    AddIfKnown(tags, "DATE", info.ids.date);
    AddIfKnown(tags, "MUSICBRAINZ_ALBUMID", info.ids.release);
    AddEach(tags, "MUSICBRAINZ_ALBUMARTISTID", info.ids.artists);
}

// A track without an entry in ids gets none of these tags, which is the case for every track while
// ids is empty.
void AddTrackIdTags(std::vector<FlacTag>& tags, const RenderDiscInfo& info, unsigned number) {
    const auto found = info.ids.tracks.find(number);
    if (found == info.ids.tracks.end()) return;
    AddIfKnown(tags, "MUSICBRAINZ_TRACKID", found->second.recording);
    AddIfKnown(tags, "MUSICBRAINZ_RELEASETRACKID", found->second.track);
    AddEach(tags, "MUSICBRAINZ_ARTISTID", found->second.artists);
}

}  // namespace

RenderDiscInfo ReadRenderDiscInfo(IOStdReq* request, const DiscLayout& disc, std::optional<std::uint8_t> language) {
    RenderDiscInfo info;
    info.text = ReadDiscText(request, language);
    info.codes = ReadDiscCodes(request, disc);
    const IdentityToc toc = IdentityTocOf(disc);
    if (const auto id = MusicBrainzDiscId(toc)) info.musicBrainzDiscId = id->id;
    info.cddbDiscId = FormatCddbId(CddbDiscId(toc));
    info.trackTotal = LastAudioNumber(disc);
    return info;
}

std::string TrackTitleOrNumber(const RenderDiscInfo& info, unsigned number) {
    const std::string title = info.text.Track(number).title;
    return title.empty() ? "Track " + TwoDigits(number) : title;
}

TrackNameFields NameFields(const RenderDiscInfo& info, const RenderTrack& track) {
    return {.number = track.number,
            .title = TrackTitleOrNumber(info, track.number),
            .artist = TrackArtist(info, track.number),
            .album = info.text.album};
}

std::vector<FlacTag> AlbumTags(const RenderDiscInfo& info) {
    std::vector<FlacTag> tags;
    AddIfKnown(tags, "ALBUM", info.text.album);
    AddIfKnown(tags, "ALBUMARTIST", info.text.artist);
    // The file holds the whole album, so ARTIST repeats the album's artist; performers of single
    // tracks are not named.
    AddIfKnown(tags, "ARTIST", info.text.artist);
    tags.emplace_back("TRACKTOTAL", std::to_string(info.trackTotal));
    AddIfKnown(tags, "BARCODE", info.codes.catalog.value_or(""));
    AddReleaseTags(tags, info);
    AddIfKnown(tags, "MUSICBRAINZ_DISCID", info.musicBrainzDiscId);
    AddIfKnown(tags, "CDDB_DISCID", info.cddbDiscId);
    return tags;
}

std::vector<FlacTag> TrackTags(const RenderDiscInfo& info, const RenderTrack& track) {
    std::vector<FlacTag> tags;
    // Takes the title as it is, without the "Track 05" fallback of TrackTitleOrNumber, so an
    // untitled track gets no TITLE tag although NameFields still gives it a title.
    AddIfKnown(tags, "TITLE", info.text.Track(track.number).title);
    AddIfKnown(tags, "ARTIST", TrackArtist(info, track.number));
    AddIfKnown(tags, "ALBUM", info.text.album);
    AddIfKnown(tags, "ALBUMARTIST", info.text.artist);
    tags.emplace_back("TRACKNUMBER", std::to_string(track.number));
    tags.emplace_back("TRACKTOTAL", std::to_string(info.trackTotal));
    const auto isrc = info.codes.isrcs.find(track.number);
    if (isrc != info.codes.isrcs.end()) tags.emplace_back("ISRC", isrc->second);
    AddIfKnown(tags, "BARCODE", info.codes.catalog.value_or(""));
    AddReleaseTags(tags, info);
    AddTrackIdTags(tags, info, track.number);
    AddIfKnown(tags, "MUSICBRAINZ_DISCID", info.musicBrainzDiscId);
    AddIfKnown(tags, "CDDB_DISCID", info.cddbDiscId);
    return tags;
}

FlacCueSheet CueSheetBlock(const RenderDiscInfo& info, const std::vector<RenderTrack>& tracks) {
    FlacCueSheet sheet;
    sheet.catalog = info.codes.catalog.value_or("");
    std::uint64_t offset = 0;
    for (const RenderTrack& track : tracks) {
        const auto isrc = info.codes.isrcs.find(track.number);
        sheet.tracks.push_back({track.number, offset, isrc == info.codes.isrcs.end() ? "" : isrc->second});
        // Offsets count samples from the start of the file, not positions on the disc: tracks of
        // 100 and 50 frames start at 0 and 100 * kSamplesPerFrame, and the lead-out is 150 *
        // kSamplesPerFrame.
        offset += track.frames * kSamplesPerFrame;
    }
    sheet.leadOut = offset;
    return sheet;
}

std::string CueSheetText(const RenderDiscInfo& info, const std::vector<CueFile>& files) {
    std::string sheet;
    if (!info.cddbDiscId.empty()) sheet += "REM DISCID " + info.cddbDiscId + "\n";
    if (!info.musicBrainzDiscId.empty()) sheet += "REM MUSICBRAINZ_DISCID " + info.musicBrainzDiscId + "\n";
    if (!info.ids.date.empty()) sheet += "REM DATE " + info.ids.date + "\n";
    if (info.codes.catalog) sheet += "CATALOG " + *info.codes.catalog + "\n";
    // PERFORMER and TITLE apply to the whole disc only before the first TRACK, so these lines must
    // come ahead of the loop.
    if (!info.text.artist.empty()) sheet += "PERFORMER " + Quoted(info.text.artist) + "\n";
    if (!info.text.album.empty()) sheet += "TITLE " + Quoted(info.text.album) + "\n";
    for (const CueFile& file : files) {
        sheet += "FILE " + Quoted(file.name) + " WAVE\n";
        // Restarts for each file, because INDEX times count from the start of the file named
        // above: two tracks of 4500 frames get 0 and 4500 in one file, but 0 and 0 in a file each.
        std::uint32_t at = 0;
        for (const RenderTrack& track : file.tracks) {
            sheet += "  TRACK " + TwoDigits(track.number) + " AUDIO\n";
            const TrackText text = info.text.Track(track.number);
            if (!text.title.empty()) sheet += "    TITLE " + Quoted(text.title) + "\n";
            // Only the track's own performer is written; without one, the disc's PERFORMER line
            // above still applies, so TrackArtist's fallback is not needed here.
            if (!text.performer.empty()) sheet += "    PERFORMER " + Quoted(text.performer) + "\n";
            const auto isrc = info.codes.isrcs.find(track.number);
            if (isrc != info.codes.isrcs.end()) sheet += "    ISRC " + isrc->second + "\n";
            sheet += "    INDEX 01 " + FormatMsf(at) + "\n";
            at += track.frames;
        }
    }
    return sheet;
}

}  // namespace tunavox::tool
