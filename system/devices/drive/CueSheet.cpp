/*
 * Turns the text of a cue sheet into a DiscImage in two stages. CueParser reads the text line by
 * line into a plain tree of files, tracks and indices and throws ImageError on the first rule
 * broken; CueLayout then walks that tree, opens the data files and feeds a DiscLayoutBuilder in
 * disc order. The layout stage relies on what parsing has proved: index times rise within a FILE
 * and each track has an INDEX 01. Line numbers are carried along in the tree so that errors found
 * during layout can still point at the sheet. CD-Text comes last, since it needs the track numbers
 * of the finished disc.
 */
#include "system/devices/drive/CueSheet.h"

#include "system/devices/drive/CdTextFile.h"
#include "system/devices/drive/CdTextPacks.h"
#include "system/devices/drive/DiscLayoutBuilder.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/SheetText.h"
#include "system/devices/drive/TimeCode.h"
#include "system/devices/drive/WaveFile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace drive {
namespace {

// Binary data must be whole 2352-byte sectors and may hold audio or data tracks; Wave may end in a
// partial frame but holds audio tracks only. OpenFile enforces both.
enum class CueFileType { Binary, Wave };

struct CueIndex {
    std::uint8_t number = 0;
    std::uint32_t offset = 0;  // frames from the start of the file's data
    // Kept because a time past the end of the data file only shows once CueLayout opens that file,
    // long after the line was parsed.
    int line = 0;
};

struct CueTrack {
    std::uint8_t number = 0;
    TrackMode mode = TrackMode::Audio;
    std::uint8_t flags = 0;
    std::uint32_t pregap = 0;
    std::uint32_t postgap = 0;
    // Separate from the length, so that PREGAP 00:00:00 still counts as given: a second PREGAP or
    // an INDEX 00 is refused after it.
    bool hasPregap = false;
    bool hasPostgap = false;
    // Numbers start at 0 or 1 and rise by one without holes; ParseIndex refuses anything else.
    std::vector<CueIndex> indices;
    std::string isrc;
    std::map<std::uint8_t, std::string> text;  // CD-Text by pack type
    int line = 0;
};

struct CueFile {
    std::string name;
    CueFileType type = CueFileType::Binary;
    int line = 0;
    std::vector<CueTrack> tracks;
};

// An empty catalog or cdTextFile means that the sheet gave none. Files stand in sheet order, which
// is also the order in which they go onto the disc.
struct CueSheetContent {
    std::string catalog;
    std::map<std::uint8_t, std::string> discText;  // CD-Text by pack type
    std::string cdTextFile;
    int cdTextFileLine = 0;
    std::vector<CueFile> files;
};

// The CD-Text commands of a sheet and their pack types.
const std::map<std::string, std::uint8_t>& TextCommands() {
    static const std::map<std::string, std::uint8_t> kCommands = {
        {"TITLE", kCdTextTitle},       {"PERFORMER", kCdTextPerformer}, {"SONGWRITER", kCdTextSongwriter},
        {"COMPOSER", kCdTextComposer}, {"ARRANGER", kCdTextArranger},   {"MESSAGE", kCdTextMessage}};
    return kCommands;
}

// Words of a line; a quoted word may hold blanks.
std::vector<std::string> SplitWords(std::string_view line, bool& unterminatedQuote) {
    // FILE "my disc.bin" BINARY gives three words: FILE, my disc.bin and BINARY. The quotes are
    // dropped, and an empty pair of quotes still gives a word, an empty one.
    std::vector<std::string> words;
    unterminatedQuote = false;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // Blanks at the end of the line lead here; without this check the next line would read
        // past the end of the view.
        if (at == line.size()) break;
        if (line[at] == '"') {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string_view::npos) {
                unterminatedQuote = true;
                return words;
            }
            words.emplace_back(line.substr(at + 1, end - at - 1));
            // The closing quote ends the word even when no blank follows, so "a"b gives the two
            // words a and b.
            at = end + 1;
        } else {
            // A quote inside an unquoted word is an ordinary character here; only one at the start
            // of a word opens a quoted text.
            const std::size_t end = line.find_first_of(" \t", at);
            // With no blank left, npos is passed as the length, which makes substr take the rest
            // of the line.
            words.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
            at = end == std::string_view::npos ? line.size() : end;
        }
    }
    return words;
}

// Reads the sheet into its files, tracks and indices, checking every line.
class CueParser {
public:
    explicit CueParser(const std::filesystem::path& sheet) : name_(sheet.string()) {}

    // Good for one call per parser: the line count carries on from where it stood and the content
    // is moved out at the end.
    CueSheetContent Parse(const std::string& text) {
        std::size_t start = 0;
        // The comparison includes the end of the text, so an empty text or one ending in a newline
        // gives a last empty line, which ParseLine skips. The loop still stops, because end + 1
        // then lies past the size.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++line_;
            std::string_view lineText(text.data() + start, end - start);
            // Sheets with CRLF line ends would otherwise leave the carriage return stuck to the
            // last word, and a type such as BINARY would not match.
            if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
            ParseLine(lineText);
            start = end + 1;
        }
        CheckComplete();
        return std::move(content_);
    }

private:
    void ParseLine(std::string_view text) {
        bool unterminated = false;
        const std::vector<std::string> words = SplitWords(text, unterminated);
        // Checked before the command is looked up, so an open quote is an error on ignored lines
        // such as REM too.
        if (unterminated) Fail(ImageErrorCategory::Syntax, "a quoted text has no closing quote");
        if (words.empty()) return;
        // Commands match in any case; the word as written is kept for the error text.
        const std::string command = ToUpper(words[0]);
        if (command == "FILE") return ParseFile(words);
        if (command == "TRACK") return ParseTrack(words);
        if (command == "INDEX") return ParseIndex(words);
        if (command == "PREGAP") return ParsePregap(words);
        if (command == "POSTGAP") return ParsePostgap(words);
        if (command == "FLAGS") return ParseFlags(words);
        if (command == "CATALOG") return ParseCatalog(words);
        if (command == "ISRC") return ParseIsrc(words);
        if (command == "CDTEXTFILE") return ParseCdTextFile(words);
        if (auto item = TextCommands().find(command); item != TextCommands().end()) {
            return ParseText(item->second, words);
        }
        // Comments, and CD-Text items no burning program takes from a sheet.
        static const std::set<std::string> kIgnored = {"REM",       "GENRE",   "DISC_ID",  "TOC_INFO1",
                                                       "TOC_INFO2", "UPC_EAN", "SIZE_INFO"};
        if (!kIgnored.contains(command)) Fail(ImageErrorCategory::Syntax, "unknown command '" + words[0] + "'");
    }

    void ParseFile(const std::vector<std::string>& words) {
        if (words.size() != 3) Fail(ImageErrorCategory::Syntax, "FILE needs a name and a type: FILE \"x.bin\" BINARY");
        const std::string type = ToUpper(words[2]);
        CueFile file;
        file.name = words[1];
        file.line = line_;
        if (type == "BINARY") {
            file.type = CueFileType::Binary;
        } else if (type == "WAVE") {
            file.type = CueFileType::Wave;
        } else if (type == "MOTOROLA" || type == "AIFF" || type == "MP3") {
            Fail(ImageErrorCategory::Unsupported,
                 "file type " + type + " is not supported; use BINARY (little-endian raw sectors) or WAVE");
        } else {
            Fail(ImageErrorCategory::Syntax, "unknown file type '" + words[2] + "'");
        }
        // Refuses a FILE without tracks as soon as another follows. The last FILE of the sheet has
        // no successor and is left to CheckComplete.
        if (!content_.files.empty() && content_.files.back().tracks.empty()) {
            Fail(ImageErrorCategory::Syntax, "the FILE before this one has no TRACK");
        }
        content_.files.push_back(std::move(file));
    }

    void ParseTrack(const std::vector<std::string>& words) {
        if (content_.files.empty()) Fail(ImageErrorCategory::Syntax, "TRACK before the first FILE");
        if (words.size() != 3) Fail(ImageErrorCategory::Syntax, "TRACK needs a number and a mode: TRACK 01 AUDIO");
        // Two digits at most keep the value within 99, so neither stoi nor the cast to uint8_t
        // below can overflow.
        if (!IsAllDigits(words[1]) || words[1].size() > 2 || words[1] == "0" || words[1] == "00") {
            Fail(ImageErrorCategory::Syntax, "track number '" + words[1] + "' is not between 1 and 99");
        }
        CueTrack track;
        track.number = std::uint8_t(std::stoi(words[1]));
        track.line = line_;
        track.mode = ParseMode(words[2]);
        // The first track may have any number from 1 to 99, as 0 means none was seen yet. A sheet
        // may start with TRACK 05, but 06 must follow, even when a new FILE line stands between
        // them.
        if (lastTrackNumber_ != 0 && track.number != lastTrackNumber_ + 1) {
            Fail(ImageErrorCategory::BadLayout, "TRACK " + words[1] + " follows track " +
                                                    std::to_string(lastTrackNumber_) + "; tracks must count up by one");
        }
        lastTrackNumber_ = track.number;
        content_.files.back().tracks.push_back(std::move(track));
    }

    TrackMode ParseMode(const std::string& word) {
        const std::string mode = ToUpper(word);
        if (mode == "AUDIO") return TrackMode::Audio;
        if (mode == "MODE1/2352") return TrackMode::Mode1;
        if (mode == "MODE2/2352") return TrackMode::Mode2;
        // Modes that are known but not readable here; listing them gives the user an Unsupported
        // error with the usable modes instead of a Syntax error. CDI/2352 is among them although
        // its sectors are 2352 bytes long.
        static const std::set<std::string> kCooked = {"MODE1/2048", "MODE2/2336", "MODE2/2048", "MODE2/2324",
                                                      "CDG",        "CDI/2336",   "CDI/2352"};
        if (kCooked.contains(mode)) {
            Fail(ImageErrorCategory::Unsupported,
                 "track mode " + mode + " is not supported; the image drive reads AUDIO, MODE1/2352 and MODE2/2352");
        }
        Fail(ImageErrorCategory::Syntax, "unknown track mode '" + word + "'");
    }

    void ParseIndex(const std::vector<std::string>& words) {
        CueTrack& track = CurrentTrack("INDEX");
        if (words.size() != 3) Fail(ImageErrorCategory::Syntax, "INDEX needs a number and a time: INDEX 01 00:00:00");
        if (!IsAllDigits(words[1]) || words[1].size() > 2) {
            Fail(ImageErrorCategory::Syntax, "index number '" + words[1] + "' is not between 0 and 99");
        }
        const auto number = std::uint8_t(std::stoi(words[1]));
        const std::uint32_t offset = ParseTime(words[2]);
        // For a track's first index, 0 is taken as it is and any other number is measured against
        // 1, so starting with INDEX 02 fails with "INDEX 01 should come". Later ones must be the
        // previous number plus one.
        const std::uint8_t expected = track.indices.empty() ? (number == 0 ? 0 : 1) : track.indices.back().number + 1;
        if (number != expected) {
            Fail(ImageErrorCategory::BadLayout, "INDEX " + words[1] + " where INDEX " + std::to_string(expected) +
                                                    " should come; indices start at 00 or 01 and count up by one");
        }
        // Checking here is enough, because ParsePregap refuses a PREGAP that comes after an INDEX.
        if (number == 0 && track.hasPregap) {
            Fail(ImageErrorCategory::BadLayout, "INDEX 00 and PREGAP both give the track a pregap; keep one");
        }
        // Compares across tracks of the same FILE, and equal times fail too. CueLayout subtracts
        // one offset from the next in unsigned arithmetic, so a time that went backwards would
        // give a huge length there. In a new FILE there is no previous index and times start
        // afresh.
        if (const CueIndex* previous = LastIndexInFile(); previous && offset <= previous->offset) {
            Fail(ImageErrorCategory::BadLayout, "INDEX at " + words[2] + " does not come after the index on line " +
                                                    std::to_string(previous->line) + "; times must rise within a FILE");
        }
        track.indices.push_back({number, offset, line_});
    }

    void ParsePregap(const std::vector<std::string>& words) {
        CueTrack& track = CurrentTrack("PREGAP");
        if (words.size() != 2) Fail(ImageErrorCategory::Syntax, "PREGAP needs a time: PREGAP 00:02:00");
        if (track.hasPregap) Fail(ImageErrorCategory::Syntax, "a second PREGAP for this track");
        // This order is also what lets ParseIndex catch a PREGAP combined with INDEX 00.
        if (!track.indices.empty()) Fail(ImageErrorCategory::Syntax, "PREGAP must come before the track's INDEX lines");
        track.pregap = ParseTime(words[1]);
        track.hasPregap = true;
    }

    void ParsePostgap(const std::vector<std::string>& words) {
        CueTrack& track = CurrentTrack("POSTGAP");
        if (words.size() != 2) Fail(ImageErrorCategory::Syntax, "POSTGAP needs a time: POSTGAP 00:02:00");
        if (track.hasPostgap) Fail(ImageErrorCategory::Syntax, "a second POSTGAP for this track");
        // A track whose only index so far is 00 has a pregap but no start yet, so it cannot be
        // closed by a postgap.
        if (track.indices.empty() || track.indices.back().number == 0) {
            Fail(ImageErrorCategory::Syntax, "POSTGAP must come after the track's INDEX 01");
        }
        track.postgap = ParseTime(words[1]);
        track.hasPostgap = true;
    }

    void ParseFlags(const std::vector<std::string>& words) {
        CueTrack& track = CurrentTrack("FLAGS");
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string flag = ToUpper(words[i]);
            // Bits add up, so several flags on one line or several FLAGS lines combine. SCMS is
            // accepted but sets no bit. The data bit does not come from here: Control derives it
            // from the track mode.
            if (flag == "DCP") track.flags |= kControlCopyPermitted;
            else if (flag == "4CH") track.flags |= kControlFourChannel;
            else if (flag == "PRE") track.flags |= kControlPreEmphasis;
            else if (flag != "SCMS") Fail(ImageErrorCategory::Syntax, "unknown flag '" + words[i] + "'");
        }
    }

    void ParseCatalog(const std::vector<std::string>& words) {
        if (words.size() != 2 || words[1].size() != 13 || !IsAllDigits(words[1])) {
            Fail(ImageErrorCategory::Syntax, "CATALOG needs a number of exactly 13 digits");
        }
        content_.catalog = words[1];
    }

    // Before the first TRACK the text is the disc's, after it the track's.
    void ParseText(std::uint8_t type, const std::vector<std::string>& words) {
        if (words.size() != 2) Fail(ImageErrorCategory::Syntax, words[0] + " needs one text: " + words[0] + " \"…\"");
        // Uses LastTrack, not CurrentTrack: a text between a new FILE line and its first TRACK
        // goes to the last track of the earlier FILE. A nonzero lastTrackNumber_ means that such a
        // track exists.
        auto& texts = lastTrackNumber_ == 0 ? content_.discText : LastTrack().text;
        // Each type has one slot for the disc and one per track, so a repeated command replaces
        // the earlier text.
        texts[type] = Latin1Of(words[1]);
    }

    void ParseCdTextFile(const std::vector<std::string>& words) {
        if (words.size() != 2) Fail(ImageErrorCategory::Syntax, "CDTEXTFILE needs a file name: CDTEXTFILE \"x.cdt\"");
        if (!content_.cdTextFile.empty()) Fail(ImageErrorCategory::Syntax, "a second CDTEXTFILE");
        content_.cdTextFile = words[1];
        content_.cdTextFileLine = line_;
    }

    void ParseIsrc(const std::vector<std::string>& words) {
        CueTrack& track = CurrentTrack("ISRC");
        if (words.size() != 2 || !IsIsrcCode(words[1]))
            Fail(ImageErrorCategory::Syntax, "ISRC needs a code of 12 letters and digits");
        track.isrc = words[1];
    }

    // The result counts frames at 75 a second: 00:02:00 is 2 * 75 = 150.
    std::uint32_t ParseTime(const std::string& word) {
        const auto frames = ParseMsf(word);
        if (!frames) {
            Fail(ImageErrorCategory::Syntax,
                 "'" + word + "' is not a time mm:ss:ff (seconds below 60, frames below 75)");
        }
        return *frames;
    }

    CueTrack& LastTrack() {
        for (auto file = content_.files.rbegin(); file != content_.files.rend(); ++file) {
            if (!file->tracks.empty()) return file->tracks.back();
        }
        Fail(ImageErrorCategory::Syntax, "no TRACK before this line");
    }

    // Looks only in the newest FILE, so a command placed after FILE but before its TRACK fails
    // instead of changing a track of the FILE before. The reference holds until the next track or
    // file is added, so use it within one line's parsing.
    CueTrack& CurrentTrack(const char* command) {
        if (content_.files.empty() || content_.files.back().tracks.empty()) {
            Fail(ImageErrorCategory::Syntax, std::string(command) + " before the first TRACK of its FILE");
        }
        return content_.files.back().tracks.back();
    }

    const CueIndex* LastIndexInFile() const {
        const auto& tracks = content_.files.back().tracks;
        // Goes backwards past tracks without an index, such as the one whose first INDEX is just
        // being parsed. The caller must have made sure that a FILE exists; ParseIndex does so
        // through CurrentTrack.
        for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
            if (!track->indices.empty()) return &track->indices.back();
        }
        return nullptr;
    }

    // Throws directly instead of through Fail, because line_ now stands at the end of the sheet;
    // the stored line of the file or track is the useful one.
    void CheckComplete() {
        if (content_.files.empty()) {
            throw ImageError(ImageErrorCategory::Syntax, name_, 0, "no FILE line: this is not a cue sheet");
        }
        for (const CueFile& file : content_.files) {
            if (file.tracks.empty()) {
                throw ImageError(ImageErrorCategory::Syntax, name_, file.line, "FILE has no TRACK");
            }
            for (const CueTrack& track : file.tracks) {
                // A track with only INDEX 00 fails here. Passing also means that indices is not
                // empty, which LayOutFile needs when it takes the first one.
                const bool hasStart = std::any_of(track.indices.begin(), track.indices.end(),
                                                  [](const CueIndex& index) { return index.number == 1; });
                if (!hasStart) {
                    throw ImageError(ImageErrorCategory::BadLayout, name_, track.line,
                                     "track " + std::to_string(track.number) + " has no INDEX 01");
                }
            }
        }
    }

    // Being noreturn lets ParseMode and LastTrack end in a call to it without returning a value.
    [[noreturn]] void Fail(ImageErrorCategory category, const std::string& detail) {
        throw ImageError(category, name_, line_, detail);
    }

    std::string name_;
    int line_ = 0;
    // 0 until the first TRACK; not reset by FILE, since numbering runs through the whole sheet.
    int lastTrackNumber_ = 0;
    CueSheetContent content_;
};

// Lays the parsed sheet out on the disc. Within a FILE, the frames before a
// track's first index belong to the track before it (or, before track 1, to
// the hidden area); PREGAP silence goes right before the track's first index,
// POSTGAP silence right after the track's last frame of data.
class CueLayout {
public:
    // Only references to the path and the content are kept, so both must outlive this object.
    CueLayout(const std::filesystem::path& sheet, const CueSheetContent& content)
        : sheet_(sheet), content_(content), builder_(sheet.string()) {}

    DiscImage Build() {
        for (const CueFile& file : content_.files) LayOutFile(file);
        // A postgap is normally written when the next track begins; the last track has no next
        // one, so its silence is added here, before the layout is closed.
        builder_.AppendSilence(pendingPostgap_, 0);
        DiscImage disc = builder_.Finish(content_.catalog);
        disc.SetCdTextPacks(CdTextPacks(disc));
        return disc;
    }

private:
    struct FileData {
        int file;
        std::uint64_t offset;  // of the first frame
        std::uint64_t bytes;
        std::uint32_t frames;  // a partial last frame counts
    };

    // With track 1 at INDEX 01 frame 0 and track 2 at INDEX 00 frame 1000 and INDEX 01 frame 1150,
    // frames 0 to 999 go to track 1, then track 2 begins, 150 frames form its pregap, and the rest
    // of the file follows its INDEX 01.
    void LayOutFile(const CueFile& cueFile) {
        const FileData data = OpenFile(cueFile);
        std::uint32_t position = 0;  // frames of the file laid out so far
        auto appendUpTo = [&](std::uint32_t end, int line) {
            const std::uint64_t from = std::uint64_t(position) * kFrameBytes;
            // The end is cut to the data's size because the last frame may be partial. For 5000
            // bytes there are 3 frames: going from position 2 to 3 gives 4704 to min(7056, 5000),
            // so 296 bytes are appended. The casts to 64 bits keep files above 4 GB from wrapping.
            const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t(end) * kFrameBytes, data.bytes);
            builder_.AppendFile(data.file, data.offset + from, to - from, line);
            position = end;
        };
        for (const CueTrack& track : cueFile.tracks) {
            // Must come before any appending for the track: an index past the end would make the
            // cut end smaller than the start, and the length would wrap.
            CheckTrackFits(cueFile, track, data);
            appendUpTo(track.indices.front().offset, track.line);
            // Has to precede BeginTrack so that the silence still counts as part of the previous
            // track. The pending value survives from one FILE to the next, so a postgap at the end
            // of a file lands here as well.
            builder_.AppendSilence(pendingPostgap_, track.line);
            builder_.BeginTrack(track.number, track.mode, Control(track), track.isrc, track.line);
            if (track.hasPregap) {
                // Cannot clash with an index 0 from the sheet, since parsing refuses PREGAP
                // together with INDEX 00. The silence is not file data, so position stays as it
                // is.
                builder_.AddIndex(0, track.line);
                builder_.AppendSilence(track.pregap, track.line);
            }
            for (const CueIndex& index : track.indices) {
                // Appends nothing for the track's first index, as position was already brought
                // there before BeginTrack.
                appendUpTo(index.offset, index.line);
                builder_.AddIndex(index.number, index.line);
            }
            pendingPostgap_ = track.postgap;
        }
        // What remains after the last index belongs to the file's last track, including a partial
        // last frame.
        appendUpTo(data.frames, cueFile.line);
    }

    FileData OpenFile(const CueFile& cueFile) {
        ImageFile file(ResolveDataFile(sheet_, cueFile.name), sheet_.string(), cueFile.line);
        FileData data{0, 0, file.Size(), 0};
        if (cueFile.type == CueFileType::Wave) {
            // For a WAVE file the offset and size are narrowed from the whole file to its sound
            // data, so index times count from the first sample and not from the header.
            const WaveData wave = ReadWaveLayout(file, sheet_.string(), cueFile.line);
            data.offset = wave.offset;
            data.bytes = wave.bytes;
            for (const CueTrack& track : cueFile.tracks) {
                if (track.mode != TrackMode::Audio) {
                    Fail(track.line, ImageErrorCategory::BadLayout, "a data track cannot come from a WAVE file");
                }
            }
        } else if (data.bytes % kFrameBytes != 0) {
            // For a file of 5000 bytes the message reports 2 whole sectors and 296 bytes over.
            Fail(cueFile.line, ImageErrorCategory::Truncated,
                 "'" + cueFile.name + "' holds " + std::to_string(data.bytes) + " bytes, " +
                     std::to_string(data.bytes / kFrameBytes) + " whole 2352-byte sectors and " +
                     std::to_string(data.bytes % kFrameBytes) +
                     " bytes over; the file is cut short or not made of raw 2352-byte sectors");
        }
        data.frames = FramesHolding(data.bytes);
        // The file is moved into the builder, so whatever reads from it must come earlier; from
        // here on it is known by the number AddFile returns.
        data.file = builder_.AddFile(std::move(file));
        return data;
    }

    void CheckTrackFits(const CueFile& cueFile, const CueTrack& track, const FileData& data) {
        for (const CueIndex& index : track.indices) {
            // Offsets count from 0, so in a file of 100 frames the last possible index is at 99. A
            // file without data has 0 frames and fails for any index.
            if (index.offset >= data.frames) {
                Fail(index.line, ImageErrorCategory::BadLayout,
                     "INDEX " + std::to_string(index.number) + " of track " + std::to_string(track.number) + " at " +
                         FormatMsf(index.offset) + " lies past the end of '" + cueFile.name + "' (" +
                         std::to_string(data.frames) + " frames, " + FormatMsf(data.frames) +
                         "); the file is shorter than the sheet says: was it copied whole?");
            }
        }
    }

    // The sheet's CD-Text file when it names one, or else packs made of its
    // text lines, in one English block of ISO-8859-1.
    std::vector<std::uint8_t> CdTextPacks(const DiscImage& disc) const {
        // A named CD-Text file replaces the sheet's own text lines entirely; the two are not
        // merged.
        if (!content_.cdTextFile.empty()) {
            return LoadCdTextFile(ResolveDataFile(sheet_, content_.cdTextFile), sheet_.string(),
                                  content_.cdTextFileLine);
        }
        CdText text;
        text.firstTrack = disc.Tracks().front().number;
        text.lastTrack = disc.Tracks().back().number;
        CdTextBlock& block = text.blocks.emplace_back();
        // Slot 0 is the disc's and one slot follows per track: tracks 3 to 5 need 5 - 3 + 2 = 4,
        // with track 5 in slot 3.
        const std::size_t count = std::size_t(text.lastTrack - text.firstTrack) + 2;
        auto put = [&](const std::map<std::uint8_t, std::string>& texts, std::size_t index) {
            for (const auto& [type, value] : texts) {
                auto& values = block.texts[type];
                // Gives each type that occurs at all the full number of slots, so tracks without
                // such a text keep an empty entry. Repeating it for a later track changes nothing.
                values.resize(count);
                values[index] = value;
            }
        };
        put(content_.discText, 0);
        for (const CueFile& file : content_.files) {
            for (const CueTrack& track : file.tracks) put(track.text, std::size_t(track.number - text.firstTrack) + 1);
        }
        // Must come before the codes are added: they are put in even when empty, so after that the
        // block would not be empty and a sheet without any text would get CD-Text.
        if (block.texts.empty()) return {};
        // Burning programs write the catalogue number and the ISRCs into the
        // CD-Text as well.
        std::map<std::uint8_t, std::string> codes{{kCdTextUpcIsrc, content_.catalog}};
        put(codes, 0);
        for (const Track& track : disc.Tracks()) {
            codes[kCdTextUpcIsrc] = track.isrc;
            put(codes, std::size_t(track.number - text.firstTrack) + 1);
        }
        auto packs = EncodeCdTextPacks(text);
        if (!packs) Fail(0, ImageErrorCategory::Unsupported, "the sheet's text does not fit in the CD-Text of a disc");
        return std::move(*packs);
    }

    static std::uint8_t Control(const CueTrack& track) {
        // The data bit follows from the mode alone, so the sheet does not have to state it.
        return std::uint8_t(track.flags | (track.mode == TrackMode::Audio ? 0 : kControlData));
    }

    [[noreturn]] void Fail(int line, ImageErrorCategory category, const std::string& detail) const {
        throw ImageError(category, sheet_.string(), line, detail);
    }

    const std::filesystem::path& sheet_;
    const CueSheetContent& content_;
    DiscLayoutBuilder builder_;
    // Postgap of the track laid out last, in frames; 0 when it has none. It waits here because
    // more of that track's data may still follow, up to the next track's first index.
    std::uint32_t pendingPostgap_ = 0;
};

}  // namespace

DiscImage LoadCueSheet(const std::filesystem::path& sheet) {
    // Kept in a local variable because CueLayout refers to it while building. The sheet is parsed
    // completely before the first data file is opened, so a faulty sheet is reported first.
    const CueSheetContent content = CueParser(sheet).Parse(ReadSheetText(sheet));
    return CueLayout(sheet, content).Build();
}

}  // namespace drive
