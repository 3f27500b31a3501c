/*
 * Turns a cdrdao TOC sheet into a disc image. The text is cut into tokens first, and the parser
 * walks them with one position that Next moves and Peek leaves alone. A track is collected whole
 * before it is laid out through the builder, because its start and indices count from its own
 * beginning and may be given before the data they point into. CD-Text is gathered by language
 * block on the side and encoded last, when the disc's track numbers are known. Errors are thrown
 * as ImageError with the sheet's name and a line.
 */
#include "system/devices/drive/CdrdaoToc.h"

#include "system/devices/drive/CdTextPacks.h"
#include "system/devices/drive/DiscLayoutBuilder.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/SheetText.h"
#include "system/devices/drive/TimeCode.h"
#include "system/devices/drive/WaveFile.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace drive {
namespace {

// A sample here is 4 bytes, 16 bits for each of two channels, which makes 588 to a frame.
constexpr std::uint32_t kSamplesPerFrame = kFrameBytes / 4;
constexpr std::size_t kLastIndex = 99;

// The quoted flag keeps a text such as "{" or "00:02:00" from being taken for a brace or a time.
struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

// Three octal digits of a byte value at `at` ("\\351" is 0xE9).
bool IsOctal(const std::string& text, std::size_t at) {
    auto octal = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '7'; };
    return octal(at) && octal(at + 1) && octal(at + 2) && text[at] <= '3';
}

// Words, quoted strings and braces; "//" starts a comment to the line's end.
// In quoted strings \\" is a quote, \\\\ a backslash and \\ooo a byte in octal.
std::vector<Token> Tokenize(const std::string& text, const std::string& name) {
    std::vector<Token> tokens;
    int line = 1;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            // Stops on the newline rather than past it, so that the next turn counts the line.
            at = text.find('\n', at);
            if (at == std::string::npos) at = text.size();
        } else if (c == '"') {
            std::string value;
            for (++at; at < text.size() && text[at] != '"' && text[at] != '\n'; ++at) {
                // \351 gives 3 * 64 + 5 * 8 + 1 = 233. The position is moved by three here and by
                // one more in the loop's own step, which passes the backslash and all three
                // digits.
                if (text[at] == '\\' && at + 3 < text.size() && IsOctal(text, at + 1)) {
                    value += char((text[at + 1] - '0') * 64 + (text[at + 2] - '0') * 8 + (text[at + 3] - '0'));
                    at += 3;
                    continue;
                }
                // Any other backslash is dropped and the character after it taken as it is.
                // Stepping onto an escaped quote here keeps the loop's condition from seeing it as
                // the closing one.
                if (text[at] == '\\' && at + 1 < text.size()) ++at;
                value += text[at];
            }
            if (at >= text.size() || text[at] != '"') {
                throw ImageError(ImageErrorCategory::Syntax, name, line, "a quoted text has no closing quote");
            }
            ++at;
            tokens.push_back({value, true, line});
        } else if (c == '{' || c == '}') {
            tokens.push_back({std::string(1, c), false, line});
            ++at;
        } else {
            // A word ends at white space, a brace or a quote, so "{" need not stand apart. A "//"
            // inside a word does not end it; a comment is recognized only where a token could
            // start. The first character is none of the separators, so the position always moves
            // on.
            const std::size_t end = text.find_first_of(" \t\r\n{}\"", at);
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            tokens.push_back({text.substr(at, stop - at), false, line});
            at = stop;
        }
    }
    return tokens;
}

// What one item of a track contributes, in order.
struct TocPiece {
    std::uint32_t frames = 0;
    int file = FrameSegment::kGenerated;
    std::uint64_t byteOffset = 0;
    std::uint64_t byteCount = 0;
    DiscLayoutBuilder::SampleOrder order = DiscLayoutBuilder::SampleOrder::AsStored;
    int line = 0;
};

// The CD_TEXT items of a pack type that the sheet may give, by keyword.
const std::map<std::string, std::uint8_t>& CdTextItems() {
    static const std::map<std::string, std::uint8_t> kItems = {
        {"TITLE", 0x80},     {"PERFORMER", 0x81}, {"SONGWRITER", 0x82}, {"COMPOSER", 0x83},  {"ARRANGER", 0x84},
        {"MESSAGE", 0x85},   {"DISC_ID", 0x86},   {"GENRE", 0x87},      {"TOC_INFO1", 0x88}, {"TOC_INFO2", 0x89},
        {"RESERVED1", 0x8A}, {"RESERVED2", 0x8B}, {"RESERVED3", 0x8C},  {"RESERVED4", 0x8D}, {"CLOSED", 0x8D},
        {"UPC_EAN", 0x8E},   {"ISRC", 0x8E},      {"SIZE_INFO", 0x8F}};
    return kItems;
}

// Codes with the top bit set (0x80 to 0x82) make the encoder end texts with two zero bytes and
// count characters in pairs.
const std::map<std::string, std::uint8_t>& CdTextEncodings() {
    static const std::map<std::string, std::uint8_t> kEncodings = {{"ENCODING_ISO_8859_1", kCdTextIso8859_1},
                                                                   {"ENCODING_ASCII", kCdTextAscii},
                                                                   {"ENCODING_MS_JIS", kCdTextMsJis},
                                                                   {"ENCODING_KOREAN", 0x81},
                                                                   {"ENCODING_MANDARIN", 0x82}};
    return kEncodings;
}

// The sheet's CD_TEXT: per language block, its code, encoding and items;
// texts by pack type and track (0 the disc).
struct TocCdTextBlock {
    std::uint8_t language = 0;
    std::uint8_t encoding = kCdTextIso8859_1;
    std::map<std::uint8_t, std::map<int, std::string>> texts;
    std::map<std::uint8_t, std::vector<std::uint8_t>> binary;
};

// Everything is counted from the track's own beginning; LayOut adds the position on the disc. A
// start that is not set means index 1 at the very beginning and no index 0.
struct TocTrack {
    TrackMode mode = TrackMode::Audio;
    bool rawSectors = false;  // MODE1_RAW, MODE2_RAW: files hold 2352-byte sectors
    std::uint8_t control = 0;
    std::string isrc;
    std::vector<TocPiece> pieces;
    std::uint32_t length = 0;            // frames so far
    std::optional<std::uint32_t> start;  // index 1, frames from the track's beginning
    int startLine = 0;
    bool hasPregap = false;
    std::vector<std::pair<std::uint32_t, int>> indices;  // index 2..., frames after index 1; line
    int line = 0;
};

class TocParser {
public:
    // The path is kept by reference and must outlive the parser. The name is declared before the
    // builder, so it is ready when the builder is made from it.
    explicit TocParser(const std::filesystem::path& toc) : toc_(toc), name_(toc.string()), builder_(name_) {}

    DiscImage Parse(const std::string& text) {
        tokens_ = Tokenize(text, name_);
        while (!AtEnd()) ParseHeaderItem();
        // The disc is finished first because the CD-Text packs need its first and last track
        // numbers.
        DiscImage disc = builder_.Finish(catalog_);
        disc.SetCdTextPacks(CdTextPacks(disc));
        return disc;
    }

private:
    // Takes one item of the sheet's top level. ParseTrack goes on until the next TRACK, so the
    // disc's own items must come before the first track; a CATALOG further down is refused as an
    // unknown keyword of that track.
    void ParseHeaderItem() {
        const Token& token = Next();
        const std::string word = ToUpper(token.text);
        // The disc type decides nothing: what a track is follows from its own mode.
        if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I") return;
        if (word == "CATALOG") {
            const Token& number = Next();
            if (!number.quoted || number.text.size() != 13 || !IsAllDigits(number.text)) {
                Fail(number.line, ImageErrorCategory::Syntax, "CATALOG needs a quoted number of exactly 13 digits");
            }
            catalog_ = number.text;
        } else if (word == "CD_TEXT") {
            ParseCdText(0);
        } else if (word == "TRACK") {
            LayOut(ParseTrack(token.line));
        } else {
            Fail(token.line, ImageErrorCategory::Syntax, "unknown keyword '" + token.text + "'");
        }
    }

    // Collects the items up to the next TRACK, which is left for ParseHeaderItem, or to the end of
    // the sheet. Nothing goes to the disc layout yet, though files are already opened and handed
    // to the builder.
    TocTrack ParseTrack(int line) {
        TocTrack track;
        track.line = line;
        ParseMode(track, Next());
        if (!AtEnd() && (ToUpper(Peek().text) == "RW" || ToUpper(Peek().text) == "RW_RAW")) Next();
        while (!AtEnd() && ToUpper(Peek().text) != "TRACK") ParseTrackItem(track);
        return track;
    }

    void ParseMode(TocTrack& track, const Token& token) {
        const std::string mode = ToUpper(token.text);
        if (mode == "AUDIO") {
            track.mode = TrackMode::Audio;
        } else if (mode == "MODE1" || mode == "MODE1_RAW") {
            track.mode = TrackMode::Mode1;
        } else if (mode == "MODE2" || mode == "MODE2_RAW" || mode == "MODE2_FORM1" || mode == "MODE2_FORM2" ||
                   mode == "MODE2_FORM_MIX") {
            track.mode = TrackMode::Mode2;
        } else if (mode == "MODE0") {
            Fail(token.line, ImageErrorCategory::Unsupported, "track mode MODE0 is not supported");
        } else {
            Fail(token.line, ImageErrorCategory::Syntax, "unknown track mode '" + token.text + "'");
        }
        // AUDIO counts as raw, as its files also hold 2352 bytes for each frame; ParseDataFile
        // relies on this to let DATAFILE into audio tracks.
        track.rawSectors = mode == "AUDIO" || mode.ends_with("_RAW");
        if (track.mode != TrackMode::Audio) track.control |= kControlData;
    }

    // The number of the track being read is trackNumber_ + 1, because LayOut counts it only after
    // all its items are read. Flags change bits of the control value one by one, so a later flag
    // can undo an earlier one.
    void ParseTrackItem(TocTrack& track) {
        const Token& token = Next();
        const std::string word = ToUpper(token.text);
        if (word == "NO") return ParseNegatedFlag(track);
        if (word == "COPY") track.control |= kControlCopyPermitted;
        else if (word == "PRE_EMPHASIS") track.control |= kControlPreEmphasis;
        else if (word == "FOUR_CHANNEL_AUDIO") track.control |= kControlFourChannel;
        else if (word == "TWO_CHANNEL_AUDIO") track.control &= std::uint8_t(~kControlFourChannel);
        else if (word == "ISRC") track.isrc = ParseIsrc();
        else if (word == "CD_TEXT") ParseCdText(trackNumber_ + 1);
        else if (word == "PREGAP") ParsePregap(track, token.line);
        else if (word == "SILENCE") ParseSilence(track, token.line);
        else if (word == "ZERO") ParseZero(track, token.line);
        else if (word == "FILE" || word == "AUDIOFILE") ParseAudioFile(track, token.line);
        else if (word == "DATAFILE") ParseDataFile(track, token.line);
        else if (word == "START") ParseStart(track, token.line);
        else if (word == "INDEX") ParseIndex(track, token.line);
        else if (word == "FIFO") Fail(token.line, ImageErrorCategory::Unsupported, "FIFO sources are not supported");
        else Fail(token.line, ImageErrorCategory::Syntax, "unknown keyword '" + token.text + "' in a track");
    }

    void ParseNegatedFlag(TocTrack& track) {
        const Token& token = Next();
        const std::string word = ToUpper(token.text);
        if (word == "COPY") track.control &= std::uint8_t(~kControlCopyPermitted);
        else if (word == "PRE_EMPHASIS") track.control &= std::uint8_t(~kControlPreEmphasis);
        else Fail(token.line, ImageErrorCategory::Syntax, "NO must be followed by COPY or PRE_EMPHASIS");
    }

    std::string ParseIsrc() {
        const Token& code = ExpectQuoted("ISRC");
        if (!IsIsrcCode(code.text))
            Fail(code.line, ImageErrorCategory::Syntax, "ISRC needs a code of 12 letters and digits");
        return code.text;
    }

    // The gap is a generated piece at the track's beginning, and index 1 is set right behind it.
    // PREGAP 00:02:00 adds 150 frames and sets the start to 150. The separate flag catches a
    // second PREGAP after one of no length, which leaves the track's length at 0.
    void ParsePregap(TocTrack& track, int line) {
        if (track.length != 0 || track.hasPregap) {
            Fail(line, ImageErrorCategory::Syntax, "PREGAP must be the first item of its track, and only one");
        }
        const std::uint32_t frames = ExpectMsf("PREGAP");
        AddPiece(track, {frames, FrameSegment::kGenerated, 0, 0, {}, line});
        track.start = frames;
        track.startLine = line;
        track.hasPregap = true;
    }

    void ParseSilence(TocTrack& track, int line) {
        if (track.mode != TrackMode::Audio) Fail(line, ImageErrorCategory::Syntax, "SILENCE belongs in AUDIO tracks");
        AddPiece(track, {ExpectLength("SILENCE"), FrameSegment::kGenerated, 0, 0, {}, line});
    }

    void ParseZero(TocTrack& track, int line) {
        static const std::set<std::string> kModes = {"AUDIO",          "MODE0",     "MODE1",       "MODE1_RAW",
                                                     "MODE2",          "MODE2_RAW", "MODE2_FORM1", "MODE2_FORM2",
                                                     "MODE2_FORM_MIX", "RW",        "RW_RAW"};
        while (!AtEnd() && kModes.contains(ToUpper(Peek().text))) Next();
        AddPiece(track, {ExpectLength("ZERO"), FrameSegment::kGenerated, 0, 0, {}, line});
    }

    // FILE "name" [SWAP] [#byte-offset] start [length]: raw samples are
    // big-endian unless SWAP is given; a .wav file's header is skipped.
    void ParseAudioFile(TocTrack& track, int line) {
        if (track.mode != TrackMode::Audio) {
            Fail(line, ImageErrorCategory::Syntax, "FILE belongs in AUDIO tracks; data tracks use DATAFILE");
        }
        const std::string name = ExpectQuoted("FILE").text;
        auto order = DiscLayoutBuilder::SampleOrder::Swapped;
        if (!AtEnd() && ToUpper(Peek().text) == "SWAP") {
            Next();
            order = DiscLayoutBuilder::SampleOrder::AsStored;
        }
        const bool isWave = ToUpper(std::filesystem::path(name).extension().string()) == ".WAV";
        // WAV samples are little-endian already, so they are taken as stored whether or not SWAP
        // was given.
        if (isWave) order = DiscLayoutBuilder::SampleOrder::AsStored;
        // The offset, the start and the length are read in separate statements because each takes
        // tokens from the same list and they must be taken in the sheet's order.
        const std::uint64_t byteOffset = OptionalByteOffset();
        // A start of 00:01:00 is 75 frames, or 176400 bytes, and comes on top of the byte offset.
        const std::uint64_t start = std::uint64_t(ExpectLength("FILE start")) * kFrameBytes;
        const std::optional<std::uint32_t> length = OptionalLength();
        AddFilePiece(track, name, isWave, byteOffset + start, length, order, line);
    }

    // DATAFILE "name" [#byte-offset] [length]: raw 2352-byte sectors, or in
    // an audio track big-endian samples, as cdrdao's read-cd writes them.
    void ParseDataFile(TocTrack& track, int line) {
        if (!track.rawSectors) {
            Fail(line, ImageErrorCategory::Unsupported,
                 "DATAFILE in a cooked data track is not supported; use MODE1_RAW or MODE2_RAW with 2352-byte sectors");
        }
        const std::string name = ExpectQuoted("DATAFILE").text;
        const std::uint64_t byteOffset = OptionalByteOffset();
        const auto order = track.mode == TrackMode::Audio ? DiscLayoutBuilder::SampleOrder::Swapped
                                                          : DiscLayoutBuilder::SampleOrder::AsStored;
        AddFilePiece(track, name, false, byteOffset, OptionalLength(), order, line);
    }

    // Opens the file, checks that it holds what the sheet asks for and adds the part as a piece.
    // The offset counts from the first byte of data, so in a WAV file it does not include the
    // header.
    void AddFilePiece(TocTrack& track, const std::string& name, bool isWave, std::uint64_t offset,
                      std::optional<std::uint32_t> frames, DiscLayoutBuilder::SampleOrder order, int line) {
        ImageFile file(ResolveDataFile(toc_, name), name_, line);
        std::uint64_t dataStart = 0;
        std::uint64_t dataBytes = file.Size();
        if (isWave) {
            const WaveData wave = ReadWaveLayout(file, name_, line);
            dataStart = wave.offset;
            dataBytes = wave.bytes;
        }
        // An offset equal to the size is refused too, and with it an empty file. This also keeps
        // the subtraction below from wrapping.
        if (offset >= dataBytes) {
            Fail(line, ImageErrorCategory::Truncated,
                 "'" + name + "' holds " + std::to_string(dataBytes) + " bytes of data; the start lies past its end");
        }
        const std::uint64_t available = dataBytes - offset;
        // Without a length the piece runs to the end of the data. With 2352000 bytes and an offset
        // of 235200, 2116800 are left: 900 frames may be asked for, 901 are refused.
        const std::uint64_t bytes = frames ? std::uint64_t(*frames) * kFrameBytes : available;
        if (bytes > available) {
            Fail(line, ImageErrorCategory::Truncated,
                 "'" + name + "' holds " + std::to_string(available / kFrameBytes) + " frames from the start on, the " +
                     "sheet asks for " + std::to_string(*frames) + "; the file is shorter than the sheet says");
        }
        // The file is moved into the builder, so it must not be used after this; the index stands
        // for it from here on.
        const int index = builder_.AddFile(std::move(file));
        AddPiece(track, {FramesHolding(bytes), index, dataStart + offset, bytes, order, line});
    }

    void ParseStart(TocTrack& track, int line) {
        if (track.start) Fail(line, ImageErrorCategory::Syntax, "the track already has its start (START or PREGAP)");
        // A time may point into data that later items of the track supply.
        track.start = OptionalMsf().value_or(track.length);
        track.startLine = line;
    }

    void ParseIndex(TocTrack& track, int line) {
        // INDEX items number the track's indices from 02 on, and index numbers end at 99.
        if (track.indices.size() == kLastIndex - 1) {
            Fail(line, ImageErrorCategory::BadLayout, "a track holds at most 98 INDEX items: index numbers end at 99");
        }
        const std::uint32_t at = ExpectMsf("INDEX");
        // The times count from index 1, so the first INDEX must be above 0. A repeated time is
        // refused like a falling one.
        const std::uint32_t previous = track.indices.empty() ? 0 : track.indices.back().first;
        if (at <= previous) Fail(line, ImageErrorCategory::BadLayout, "INDEX times must rise after the track's start");
        track.indices.emplace_back(at, line);
    }

    // Adds to the track's length, which START without a time and LayOut depend on, so pieces are
    // added through here. The sum is made in 64 bits so that it cannot wrap before it is compared.
    void AddPiece(TocTrack& track, TocPiece piece) {
        if (std::uint64_t(track.length) + piece.frames > kMaxLeadOut) {
            Fail(piece.line, ImageErrorCategory::BadLayout, "the track grows past 99:59:74");
        }
        track.length += piece.frames;
        track.pieces.push_back(piece);
    }

    // Places a finished track at the builder's cursor, which has to be read before the pieces move
    // it on. With the cursor at 10000, a start of 150 and an INDEX at 00:10:00, index 0 goes to
    // 10000, index 1 to 10150 and index 2 to 10900.
    void LayOut(const TocTrack& track) {
        const std::uint32_t begin = builder_.Cursor();
        const std::uint32_t start = track.start.value_or(0);
        // This also refuses a track without data, where both are 0, and one with nothing after its
        // pregap.
        if (start >= track.length) {
            Fail(track.start ? track.startLine : track.line, ImageErrorCategory::BadLayout,
                 "the track's start " + FormatMsf(start) + " lies at or past the end of its data (" +
                     FormatMsf(track.length) + ")");
        }
        // Tracks are numbered from 1 in the order of the sheet.
        ++trackNumber_;
        builder_.BeginTrack(std::uint8_t(trackNumber_), track.mode, track.control, track.isrc, track.line);
        for (const TocPiece& piece : track.pieces) {
            if (piece.file == FrameSegment::kGenerated) builder_.AppendSilence(piece.frames, piece.line);
            else builder_.AppendFile(piece.file, piece.byteOffset, piece.byteCount, piece.line, piece.order);
        }
        // A track whose start is its first frame has no index 0.
        if (start > 0) builder_.AddIndexAt(0, begin, track.line);
        builder_.AddIndexAt(1, begin + start, track.line);
        std::uint8_t number = 2;
        for (const auto& [offset, line] : track.indices) {
            // Checked here and not in ParseIndex, since data may follow the INDEX item in the
            // sheet.
            if (start + offset >= track.length) {
                Fail(line, ImageErrorCategory::BadLayout, "INDEX lies past the track's end");
            }
            builder_.AddIndexAt(number++, begin + start + offset, line);
        }
    }

    // Lengths: "mm:ss:ff" or a count of samples (a whole number of frames).
    std::uint32_t ExpectLength(const char* what) {
        const std::optional<std::uint32_t> length = OptionalLength();
        if (!length) Fail(LineHere(), ImageErrorCategory::Syntax, std::string(what) + " needs a length mm:ss:ff");
        return *length;
    }

    // Takes a token when it is a number or holds a colon. Anything else is left in place and gives
    // no value, so the keyword that follows an omitted length is read as the next item.
    std::optional<std::uint32_t> OptionalLength() {
        if (AtEnd() || Peek().quoted) return std::nullopt;
        if (IsAllDigits(Peek().text)) {
            const Token& token = Next();
            // Leading zeros aside, 18 digits fit in 64 bits; more are far past any disc.
            const std::size_t significant = std::min(token.text.find_first_not_of('0'), token.text.size());
            const std::string digits = token.text.substr(significant);
            const unsigned long long samples = digits.empty()       ? 0
                                               : digits.size() > 18 ? ULLONG_MAX
                                                                    : std::stoull(digits);
            // This comes before the check for whole frames, so a number of more than 18 digits,
            // set to the largest value above, is reported as too long. It also makes the result
            // fit in 32 bits. 1176 samples give 2 frames; 1000 are refused below.
            if (samples / kSamplesPerFrame > kMaxLeadOut) {
                Fail(token.line, ImageErrorCategory::BadLayout,
                     token.text + " samples is longer than a disc can be (99:59:74)");
            }
            if (samples % kSamplesPerFrame != 0) {
                Fail(token.line, ImageErrorCategory::Unsupported,
                     token.text + " samples is not a whole number of frames (588 samples each)");
            }
            return std::uint32_t(samples / kSamplesPerFrame);
        }
        return OptionalMsf();
    }

    std::uint32_t ExpectMsf(const char* what) {
        const std::optional<std::uint32_t> frames = OptionalMsf();
        if (!frames) Fail(LineHere(), ImageErrorCategory::Syntax, std::string(what) + " needs a time mm:ss:ff");
        return *frames;
    }

    // A colon is what marks a time. Once a word has one it must be valid: 00:61:00 is an error,
    // not a missing time.
    std::optional<std::uint32_t> OptionalMsf() {
        if (AtEnd() || Peek().quoted || Peek().text.find(':') == std::string::npos) return std::nullopt;
        const Token& token = Next();
        const std::optional<std::uint32_t> frames = ParseMsf(token.text);
        if (!frames) {
            Fail(token.line, ImageErrorCategory::Syntax,
                 "'" + token.text + "' is not a time mm:ss:ff (seconds below 60, frames below 75)");
        }
        return frames;
    }

    // Gives 0 when the next token does not start with '#'. The limit of 18 digits keeps the number
    // within 64 bits and leaves room for ParseAudioFile to add the start.
    std::uint64_t OptionalByteOffset() {
        if (AtEnd() || Peek().quoted || Peek().text.rfind('#', 0) != 0) return 0;
        const Token& token = Next();
        const std::string digits = token.text.substr(1);
        if (!IsAllDigits(digits) || digits.size() > 18) {
            Fail(token.line, ImageErrorCategory::Syntax, "'" + token.text + "' is not a byte offset #N");
        }
        return std::stoull(digits);
    }

    const Token& ExpectQuoted(const char* what) {
        if (AtEnd() || !Peek().quoted) {
            Fail(LineHere(), ImageErrorCategory::Syntax, std::string(what) + " needs a quoted text");
        }
        return Next();
    }

    // CD_TEXT { LANGUAGE_MAP { 0 : EN ... } LANGUAGE 0 { ITEM "text" ITEM { 0, 5, 0 } ... } ... }, the
    // language map in the disc's block only; track is 0 for the disc's.
    void ParseCdText(int track) {
        ExpectOpening("CD_TEXT");
        while (!Closing()) {
            const Token& token = Next();
            const std::string word = ToUpper(token.text);
            if (word == "LANGUAGE_MAP" && track == 0) ParseLanguageMap();
            else if (word == "LANGUAGE") ParseLanguage(track);
            else Fail(token.line, ImageErrorCategory::Syntax, "unknown keyword '" + token.text + "' in CD_TEXT");
        }
    }

    void ParseLanguageMap() {
        ExpectOpening("LANGUAGE_MAP");
        std::vector<std::string> words;  // "0 : EN", "0: EN" and "0:EN" alike
        while (!Closing()) {
            std::string text = Next().text;
            // Cuts at each colon and keeps it as a word of its own: "0:EN" gives "0", ":" and
            // "EN", the same three words as "0 : EN". The pairs can then be read in steps of
            // three.
            for (std::size_t colon; (colon = text.find(':')) != std::string::npos; text.erase(0, colon + 1)) {
                if (colon > 0) words.push_back(text.substr(0, colon));
                words.push_back(":");
            }
            if (!text.empty()) words.push_back(text);
        }
        if (words.size() % 3 != 0)
            Fail(LineHere(), ImageErrorCategory::Syntax, "LANGUAGE_MAP needs BLOCK : LANGUAGE pairs");
        for (std::size_t i = 0; i < words.size(); i += 3) {
            const int block = BlockNumber(words[i]);
            const std::string language = ToUpper(words[i + 2]);
            if (words[i + 1] != ":")
                Fail(LineHere(), ImageErrorCategory::Syntax, "LANGUAGE_MAP needs BLOCK : LANGUAGE pairs");
            // A language is EN or a number: "9" gives the same code as EN. Naming a block here
            // creates it, so it gets its size packs even when no text follows.
            cdText_[block].language = language == "EN" ? kCdTextEnglish : ByteValue(language, "a language code");
        }
    }

    // The block's entry is shared by the disc and all tracks, so an encoding named in the disc's
    // part still holds in a track's. Texts are converted as they are read, so an encoding must
    // stand before the texts meant for it.
    void ParseLanguage(int track) {
        const int block = BlockNumber(Next().text);
        TocCdTextBlock& text = cdText_[block];
        ExpectOpening("LANGUAGE");
        while (!Closing()) {
            const Token& token = Next();
            const std::string word = ToUpper(token.text);
            if (auto encoding = CdTextEncodings().find(word); encoding != CdTextEncodings().end()) {
                text.encoding = encoding->second;
                continue;
            }
            const auto item = CdTextItems().find(word);
            if (item == CdTextItems().end()) {
                Fail(token.line, ImageErrorCategory::Syntax, "unknown CD_TEXT item '" + token.text + "'");
            }
            const std::uint8_t type = item->second;
            // These types describe the disc as a whole. Given as bytes they go to the binary
            // items, which the encoder writes under track 0.
            const bool discOnly = type == kCdTextGenre || type == 0x88 || type == 0x89 || type == kCdTextSizeInfo;
            if (track != 0 && discOnly)
                Fail(token.line, ImageErrorCategory::Syntax, "invalid CD_TEXT item for a track");
            if (!AtEnd() && Peek().quoted) {
                const std::string& value = Next().text;
                // In the two single-byte encodings the text goes through Latin1Of; in the others
                // its bytes are kept as the sheet has them.
                text.texts[type][track] =
                    text.encoding == kCdTextIso8859_1 || text.encoding == kCdTextAscii ? Latin1Of(value) : value;
            } else {
                std::vector<std::uint8_t> bytes = ParseBytes(word);
                if (track == 0 && discOnly) text.binary[type] = std::move(bytes);
                else text.texts[type][track] = std::string(bytes.begin(), bytes.end());
            }
        }
    }

    // { n, n, ... }: bytes given as numbers.
    std::vector<std::uint8_t> ParseBytes(const std::string& item) {
        ExpectOpening(item.c_str());
        std::vector<std::uint8_t> bytes;
        while (!Closing()) {
            std::string text = Next().text;
            for (std::size_t comma; (comma = text.find(',')) != std::string::npos;) text.erase(comma, 1);
            if (!text.empty()) bytes.push_back(ByteValue(text, "a byte value"));
        }
        return bytes;
    }

    // One digit from 0 to 7 matches the eight blocks that the encoder accepts.
    int BlockNumber(const std::string& text) {
        if (text.size() != 1 || text[0] < '0' || text[0] > '7') {
            Fail(LineHere(), ImageErrorCategory::Syntax,
                 "a CD_TEXT language block is numbered 0 to 7, not '" + text + "'");
        }
        return text[0] - '0';
    }

    std::uint8_t ByteValue(const std::string& text, const char* what) {
        // The length is tested before the conversion, so std::stoi gets at most three digits and
        // cannot run out of range.
        if (!IsAllDigits(text) || text.size() > 3 || std::stoi(text) > 255) {
            Fail(LineHere(), ImageErrorCategory::Syntax,
                 std::string(what) + " is a number from 0 to 255, not '" + text + "'");
        }
        return std::uint8_t(std::stoi(text));
    }

    void ExpectOpening(const char* what) {
        if (AtEnd() || Peek().quoted || Peek().text != "{") {
            Fail(LineHere(), ImageErrorCategory::Syntax, std::string(what) + " needs a { block }");
        }
        Next();
    }
    // Takes the block's closing brace when it comes next.
    bool Closing() {
        if (AtEnd()) Fail(LineHere(), ImageErrorCategory::Syntax, "a { block } has no closing }");
        if (Peek().quoted || Peek().text != "}") return false;
        Next();
        return true;
    }

    // The packs of the sheet's CD_TEXT blocks, in block order; none without.
    std::vector<std::uint8_t> CdTextPacks(const DiscImage& disc) const {
        if (cdText_.empty()) return {};
        CdText text;
        text.firstTrack = disc.Tracks().front().number;
        text.lastTrack = disc.Tracks().back().number;
        // The disc's text and one for each track, the same count that the encoder uses: tracks 1
        // to 3 make 4.
        const std::size_t count = std::size_t(text.lastTrack - text.firstTrack) + 2;
        for (const auto& [number, block] : cdText_) {
            CdTextBlock& encoded = text.blocks.emplace_back();
            encoded.language = block.language;
            encoded.characterCode = block.encoding;
            encoded.binary = block.binary;
            // The encoder counts the packs itself, so a record from the sheet could contradict
            // them.
            encoded.binary.erase(kCdTextSizeInfo);  // made anew from the packs
            for (const auto& [type, byTrack] : block.texts) {
                auto& values = encoded.texts[type];
                // Tracks without a text of this type get an empty one, which keeps the position in
                // the list equal to the track number, with the disc at 0.
                values.resize(count);
                for (const auto& [track, value] : byTrack) {
                    if (std::size_t(track) < count) values[std::size_t(track)] = value;
                }
            }
        }
        auto packs = EncodeCdTextPacks(text);
        if (!packs) Fail(0, ImageErrorCategory::Unsupported, "the CD_TEXT does not fit in the CD-Text of a disc");
        return std::move(*packs);
    }

    bool AtEnd() const { return next_ >= tokens_.size(); }
    // Callers test AtEnd first; this does not.
    const Token& Peek() const { return tokens_[next_]; }
    // The reference points into the token list, which is not changed after Tokenize filled it, so
    // it stays valid while further tokens are taken. ParseHeaderItem and others rely on that.
    const Token& Next() {
        if (AtEnd()) Fail(LineHere(), ImageErrorCategory::Syntax, "the TOC ends in the middle of an item");
        return tokens_[next_++];
    }
    // The line of the token to be read next, for errors about something missing; at the end of the
    // sheet, that of the last token.
    int LineHere() const {
        if (tokens_.empty()) return 0;
        return next_ < tokens_.size() ? tokens_[next_].line : tokens_.back().line;
    }

    [[noreturn]] void Fail(int line, ImageErrorCategory category, const std::string& detail) const {
        throw ImageError(category, name_, line, detail);
    }

    const std::filesystem::path& toc_;
    std::string name_;
    DiscLayoutBuilder builder_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    std::string catalog_;
    // Sorted by number, so the packs come out in block order whatever order the sheet names the
    // blocks in.
    std::map<int, TocCdTextBlock> cdText_;  // by block number
    // The last track laid out, 0 before the first; LayOut alone raises it.
    int trackNumber_ = 0;
};

}  // namespace

DiscImage LoadCdrdaoToc(const std::filesystem::path& toc) { return TocParser(toc).Parse(ReadSheetText(toc)); }

}  // namespace drive
