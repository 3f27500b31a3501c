#include "system/devices/drive/CdrdaoToc.h"

#include "system/devices/drive/DiscLayoutBuilder.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/SheetText.h"
#include "system/devices/drive/TimeCode.h"
#include "system/devices/drive/WaveFile.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <vector>

namespace drive {
namespace {

constexpr std::uint32_t kSamplesPerFrame = kFrameBytes / 4;
constexpr std::size_t kLastIndex = 99;

struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

// Words, quoted strings and braces; "//" starts a comment to the line's end.
std::vector<Token> Tokenize(const std::string& text, const std::string& name) {
    std::vector<Token> tokens;
    int line = 1;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            if (at == std::string::npos) at = text.size();
        } else if (c == '"') {
            std::string value;
            for (++at; at < text.size() && text[at] != '"' && text[at] != '\n'; ++at) {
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
    explicit TocParser(const std::filesystem::path& toc) : toc_(toc), name_(toc.string()), builder_(name_) {}

    DiscImage Parse(const std::string& text) {
        tokens_ = Tokenize(text, name_);
        while (!AtEnd()) ParseHeaderItem();
        return builder_.Finish(catalog_);
    }

private:
    void ParseHeaderItem() {
        const Token& token = Next();
        const std::string word = ToUpper(token.text);
        if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I") return;
        if (word == "CATALOG") {
            const Token& number = Next();
            if (!number.quoted || number.text.size() != 13 || !IsAllDigits(number.text)) {
                Fail(number.line, ImageErrorCategory::Syntax, "CATALOG needs a quoted number of exactly 13 digits");
            }
            catalog_ = number.text;
        } else if (word == "CD_TEXT") {
            SkipBlock();
        } else if (word == "TRACK") {
            LayOut(ParseTrack(token.line));
        } else {
            Fail(token.line, ImageErrorCategory::Syntax, "unknown keyword '" + token.text + "'");
        }
    }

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
        track.rawSectors = mode == "AUDIO" || mode.ends_with("_RAW");
        if (track.mode != TrackMode::Audio) track.control |= kControlData;
    }

    void ParseTrackItem(TocTrack& track) {
        const Token& token = Next();
        const std::string word = ToUpper(token.text);
        if (word == "NO") return ParseNegatedFlag(track);
        if (word == "COPY") track.control |= kControlCopyPermitted;
        else if (word == "PRE_EMPHASIS") track.control |= kControlPreEmphasis;
        else if (word == "FOUR_CHANNEL_AUDIO") track.control |= kControlFourChannel;
        else if (word == "TWO_CHANNEL_AUDIO") track.control &= std::uint8_t(~kControlFourChannel);
        else if (word == "ISRC") track.isrc = ExpectQuoted("ISRC").text;
        else if (word == "CD_TEXT") SkipBlock();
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
        if (isWave) order = DiscLayoutBuilder::SampleOrder::AsStored;
        const std::uint64_t byteOffset = OptionalByteOffset();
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
        if (offset >= dataBytes) {
            Fail(line, ImageErrorCategory::Truncated,
                 "'" + name + "' holds " + std::to_string(dataBytes) + " bytes of data; the start lies past its end");
        }
        const std::uint64_t available = dataBytes - offset;
        const std::uint64_t bytes = frames ? std::uint64_t(*frames) * kFrameBytes : available;
        if (bytes > available) {
            Fail(line, ImageErrorCategory::Truncated,
                 "'" + name + "' holds " + std::to_string(available / kFrameBytes) + " frames from the start on, the " +
                     "sheet asks for " + std::to_string(*frames) + "; the file is shorter than the sheet says");
        }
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
        const std::uint32_t previous = track.indices.empty() ? 0 : track.indices.back().first;
        if (at <= previous) Fail(line, ImageErrorCategory::BadLayout, "INDEX times must rise after the track's start");
        track.indices.emplace_back(at, line);
    }

    void AddPiece(TocTrack& track, TocPiece piece) {
        if (std::uint64_t(track.length) + piece.frames > kMaxLeadOut) {
            Fail(piece.line, ImageErrorCategory::BadLayout, "the track grows past 99:59:74");
        }
        track.length += piece.frames;
        track.pieces.push_back(piece);
    }

    void LayOut(const TocTrack& track) {
        const std::uint32_t begin = builder_.Cursor();
        const std::uint32_t start = track.start.value_or(0);
        if (start >= track.length) {
            Fail(track.start ? track.startLine : track.line, ImageErrorCategory::BadLayout,
                 "the track's start " + FormatMsf(start) + " lies at or past the end of its data (" +
                     FormatMsf(track.length) + ")");
        }
        ++trackNumber_;
        builder_.BeginTrack(std::uint8_t(trackNumber_), track.mode, track.control, track.isrc, track.line);
        for (const TocPiece& piece : track.pieces) {
            if (piece.file == FrameSegment::kGenerated) builder_.AppendSilence(piece.frames, piece.line);
            else builder_.AppendFile(piece.file, piece.byteOffset, piece.byteCount, piece.line, piece.order);
        }
        if (start > 0) builder_.AddIndexAt(0, begin, track.line);
        builder_.AddIndexAt(1, begin + start, track.line);
        std::uint8_t number = 2;
        for (const auto& [offset, line] : track.indices) {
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

    void SkipBlock() {
        const int line = LineHere();
        if (AtEnd() || Next().text != "{") Fail(line, ImageErrorCategory::Syntax, "CD_TEXT needs a { block }");
        for (int depth = 1; depth > 0;) {
            if (AtEnd()) Fail(line, ImageErrorCategory::Syntax, "the CD_TEXT block has no closing }");
            const Token& token = Next();
            if (!token.quoted && token.text == "{") ++depth;
            if (!token.quoted && token.text == "}") --depth;
        }
    }

    bool AtEnd() const { return next_ >= tokens_.size(); }
    const Token& Peek() const { return tokens_[next_]; }
    const Token& Next() {
        if (AtEnd()) Fail(LineHere(), ImageErrorCategory::Syntax, "the TOC ends in the middle of an item");
        return tokens_[next_++];
    }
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
    int trackNumber_ = 0;
};

}  // namespace

DiscImage LoadCdrdaoToc(const std::filesystem::path& toc) { return TocParser(toc).Parse(ReadSheetText(toc)); }

}  // namespace drive
