// tunavox render: plays a range through the library into a WAV file (or a
// WAV stream on standard output) as fast as the drive delivers, with a
// progress bar and the speed. ahi.device hands the tool every chunk the
// player plays (its output "program"), and the tool writes the file itself.
#include "tools/tunavox/AudioFileWriter.h"
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/Playback.h"
#include "tools/tunavox/RenderMetadata.h"
#include "tools/tunavox/RenderOutputChoice.h"
#include "tools/tunavox/RenderProgress.h"
#include "tools/tunavox/RenderStream.h"
#include "tools/tunavox/RenderTitles.h"
#include "tools/tunavox/RenderTracks.h"
#include "tools/tunavox/RipChecks.h"
#include "tools/tunavox/SoundOutput.h"
#include "tools/tunavox/Terminal.h"
#include "tools/tunavox/TrackFileNames.h"
#include "tools/tunavox/TrackFiles.h"
#include "tools/tunavox/TrackSplitter.h"
#include "tools/tunavox/WavRangeFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <variant>

namespace tunavox::tool {
namespace {

using Clock = RenderClock;

constexpr const char* kStandardOutput = "-";

// What render does beyond the range: --split, --compression, --overwrite.
struct RenderChoices {
    bool split = false;
    unsigned compression = 5;
    bool overwrite = false;
};

// Where the audio goes, for messages.
struct RenderTarget {
    std::string path;  // as given to --output
    bool ToStandardOutput() const { return path == kStandardOutput; }
    std::string Name() const { return ToStandardOutput() ? "the WAV stream on standard output" : path; }
};

// The file could not be made, or not even its header written.
int ReportNotCreated(const std::string& reason) {
    std::fprintf(stderr,
                 "tunavox render: %s; give --output a file in a folder that exists, that you may write to and whose "
                 "disk has room\n",
                 reason.c_str());
    return kExitSoundOutput;
}

// The file failed while it was written; it keeps what reached it.
int ReportWriteFailure(const RenderTarget& target, const std::string& failure, const WavRangeFile& writer) {
    const std::string kept = FormatClock(std::uint32_t(writer.CdFramesWritten()));
    if (target.ToStandardOutput()) {
        std::fprintf(stderr, "tunavox render: %s; the stream ended after %s of audio\n", failure.c_str(), kept.c_str());
    } else {
        std::fprintf(stderr,
                     "tunavox render: %s; %s holds the first %s of audio; make room on its disk, or choose a file "
                     "on another with --output\n",
                     failure.c_str(), target.path.c_str(), kept.c_str());
    }
    return kExitSoundOutput;
}

// The closing line: on standard error when standard output carries the audio.
void ReportWritten(const RenderTarget& target, const PlaySession& session, const OpenedDrive& drive,
                   Clock::duration elapsed) {
    const std::uint32_t frames = session.View().playedFrames;
    std::fprintf(target.ToStandardOutput() ? stderr : stdout, "Wrote %s: %s of audio, %s of %s, at %.1fx real time\n",
                 target.Name().c_str(), FormatClock(frames).c_str(),
                 DescribeTracks(session.Plan(), session.Disc()).c_str(), drive.Description().c_str(),
                 Speed(frames, elapsed));
}

// What every form of output renders with.
struct RenderContext {
    const PlaybackOptions& options;
    const RenderChoices& choices;
    PlayerControl& control;
    const OpenedDrive& drive;
    Terminal& terminal;
    // Consumers of every form beside its files.
    std::vector<TrackConsumer*> alongside;
    // The read offset, the checksums and their report; the plan the player
    // reads, grown for the offset.
    RipChecks& checks;
    const PlayPlan& readPlan;
    const OnlineSettings& online;
};

// The files' consumer and those alongside it, in the order they see a track.
std::vector<TrackConsumer*> Consumers(TrackConsumer& files, const RenderContext& context) {
    std::vector<TrackConsumer*> consumers{&files};
    consumers.insert(consumers.end(), context.alongside.begin(), context.alongside.end());
    return consumers;
}

// Each run as the player reads it beside the run itself, for the offset.
std::vector<RunsOffsetShift::Run> ShiftedRuns(const PlayPlan& read, const PlayPlan& wanted) {
    std::vector<RunsOffsetShift::Run> runs;
    for (std::size_t i = 0; i < wanted.runs.size(); ++i) {
        runs.push_back({{read.runs[i].start, read.runs[i].end}, {wanted.runs[i].start, wanted.runs[i].end}});
    }
    return runs;
}

std::vector<std::uint32_t> TrackStarts(const std::vector<RenderTrack>& tracks) {
    std::vector<std::uint32_t> starts;
    for (const RenderTrack& track : tracks) starts.push_back(track.start);
    return starts;
}

// The splitter, the stream that feeds it and the session that plays into
// it, in the order they are made and torn down: the player stops (the
// caller's StopAtEnd) before the stream is uninstalled.
struct RenderRun {
    RenderRun(const RenderContext& context, PreparedPlan prepared, TrackConsumer& files,
              RenderStream::FailureCheck failure, PlaySession::AfterShortStop afterShortStop)
        : splitter(RenderTracksOf(prepared.disc, prepared.plan), Consumers(files, context)),
          shift(ShiftedRuns(context.readPlan, prepared.plan), TrackStarts(splitter.Tracks()), context.checks.Offset(),
                [this](std::span<const std::int16_t> samples) { splitter.Samples(samples); }),
          stream(
              [this, offset = context.checks.Offset()](std::span<const std::int16_t> samples) {
                  offset == 0 ? splitter.Samples(samples) : shift.Samples(samples);
              },
              context.readPlan.Frames(), std::move(failure)),
          session(context.control, std::move(prepared.disc), context.readPlan, afterShortStop,
                  [this] { return stream.CdFramesTaken(); }) {
        stream.Install();
        session.ResumeEarlierBy(SectorsBefore(context.checks.Offset()));
        // Each play command starts a fresh shift where it reads from; the
        // splitter goes on at the track whose frames come next.
        session.WhenPlayStarts([this](std::uint32_t start) { splitter.ResumeAt(shift.Resume(start)); });
    }

    TrackSplitter splitter;
    RunsOffsetShift shift;  // between the stream and the splitter, when the drive has an offset
    RenderStream stream;
    PlaySession session;
};

// The rip's log beside a file, named after it; none for a stream.
std::optional<std::filesystem::path> LogBeside(const std::string& output) {
    if (output == kStandardOutput) return std::nullopt;
    return std::filesystem::path(output).replace_extension(".log");
}

// Plays the run to its end, its interruption or its output's failure; the
// signal that interrupted it, if one did.
std::variant<std::optional<int>, int> Play(RenderRun& run, const RenderContext& context, Clock::time_point& started) {
    Terminal& terminal = context.terminal;
    const OpenedDrive& drive = context.drive;
    run.stream.WhenWholeOrFailed([&terminal] { terminal.WakeUp(); });
    const DriveSpeedHold readSpeed(drive.Request(), context.options.speed, "render");
    started = Clock::now();
    if (const LONG result = run.session.Start(); result != 0) {
        return result == kResultOpenFail ? ReportNotCreated(WhyOutputDidNotOpen().value_or("ahi.device did not open"))
                                         : ReportStartFailure(result, drive, "render");
    }
    const std::optional<int> signal = FollowRender(run.session, terminal, started);
    // The player stops before the splitter ends the track it was in.
    context.control.CDStop();
    run.splitter.Finish();
    return signal;
}

int ExitOfSignal(int signal) { return signal == SIGINT ? kExitInterrupted : kExitTerminated; }

// The disc's text, codes and IDs, with MusicBrainz's when lookups are on;
// the exit status when a signal ended the wait for them.
std::variant<RenderDiscInfo, int> DiscInfo(const RenderContext& context, const DiscLayout& disc) {
    RenderDiscInfo info = ReadRenderDiscInfo(context.drive.Request(), disc, context.options.language);
    if (const auto signal = AddOnlineTitles(info, disc, context.online, context.terminal)) {
        std::fprintf(stderr, "tunavox render: interrupted before anything was written\n");
        return ExitOfSignal(*signal);
    }
    return info;
}

int RenderWholeWav(const RenderContext& context, PreparedPlan prepared) {
    const PlaybackOptions& options = context.options;
    const RenderTarget target{options.output};
    WavRangeFile writer(target.path, prepared.plan.Frames());
    if (const auto reason = writer.Open()) return ReportNotCreated(*reason);

    RenderRun run(
        context, std::move(prepared), writer, [&writer] { return writer.Failure(); },
        PlaySession::AfterShortStop::Finish);
    const StopAtEnd stopAtEnd(context.control);
    Clock::time_point started;
    const auto played = Play(run, context, started);
    if (const int* status = std::get_if<int>(&played)) return *status;
    if (const auto signal = std::get<0>(played)) {
        std::fprintf(stderr, "tunavox render: interrupted; %s holds the first %s\n", target.Name().c_str(),
                     FormatClock(run.session.View().playedFrames).c_str());
        return ExitOfSignal(*signal);
    }
    // Checked before a short stop: a player whose writes fail runs out early.
    if (const auto failure = writer.Failure()) return ReportWriteFailure(target, *failure, writer);
    if (const auto& stop = run.session.StoppedShort()) {
        std::fprintf(stderr, "tunavox render: %s; %s holds the audio before it\n",
                     DescribeShortStop(*stop, run.session.Disc()).c_str(), target.Name().c_str());
        return kExitStoppedShort;
    }
    ReportWritten(target, run.session, context.drive, Clock::now() - started);
    return context.checks.Finish(run.session.Disc(), LogBeside(target.path),
                                 target.ToStandardOutput() ? stderr : stdout);
}

void WriteCueSheet(const std::filesystem::path& path, const std::string& text) {
    if (std::FILE* file = std::fopen(path.c_str(), "w")) {
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) == 0 && written) return;
    }
    std::fprintf(stderr, "tunavox render: cannot write the CUE sheet %s: %s\n", path.c_str(), std::strerror(errno));
}

// A file render would write that is there already, unless --overwrite lets
// it: refused before anything plays (it may be the image's own CUE sheet).
bool RefusedAsExisting(const std::filesystem::path& path, const RenderChoices& choices) {
    if (choices.overwrite || !std::filesystem::exists(path)) return false;
    std::fprintf(stderr, "tunavox render: %s is there already; give --overwrite to replace it\n", path.c_str());
    return true;
}

// The CUE sheet of track files: in the folder, named after the album
// ("disc.cue" when the disc has no title).
std::filesystem::path TrackFilesCueSheet(const OutputChoice& choice, const RenderDiscInfo& info) {
    return choice.folder / ((info.text.album.empty() ? "disc" : SafeFileName(info.text.album)) + ".cue");
}

// The CUE sheet of the track files written.
void WriteTrackFilesCueSheet(const OutputChoice& choice, const RenderDiscInfo& info,
                             const std::vector<RenderTrack>& tracks, const std::vector<TrackFileResult>& results) {
    std::vector<CueFile> files;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (results[i].status == TrackFileStatus::NotWritten) continue;
        files.push_back({results[i].path.lexically_relative(choice.folder).string(), {tracks[i]}});
    }
    WriteCueSheet(TrackFilesCueSheet(choice, info), CueSheetText(info, files));
}

const char* StatusName(TrackFileStatus status) {
    switch (status) {
    case TrackFileStatus::Whole: return "whole";
    case TrackFileStatus::Incomplete: return "incomplete";
    case TrackFileStatus::NotWritten: break;
    }
    return "not written";
}

// The table at the end: each track, its length, its file and how it ended.
void ReportTrackFiles(const std::vector<RenderTrack>& tracks, const std::vector<TrackFileResult>& results) {
    std::printf("Track  Length  Status       File\n");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::printf("%5u  %6s  %-11s  %s\n", tracks[i].number, FormatClock(tracks[i].frames).c_str(),
                    StatusName(results[i].status), results[i].path.c_str());
    }
}

// "track 5", "tracks 5, 7": the tracks a read error cut short or skipped.
std::string TracksNotWhole(const std::vector<RenderTrack>& tracks, const std::vector<TrackOutcome>& outcomes) {
    std::string numbers;
    std::size_t count = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (outcomes[i] == TrackOutcome::Whole) continue;
        numbers += (count++ ? ", " : "") + std::to_string(tracks[i].number);
    }
    if (count == 0) return {};
    return (count == 1 ? "track " : "tracks ") + numbers;
}

int RenderTrackFiles(const RenderContext& context, const OutputChoice& choice, PreparedPlan prepared) {
    const RenderChoices& choices = context.choices;
    const auto read = DiscInfo(context, prepared.disc);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const RenderDiscInfo& info = std::get<RenderDiscInfo>(read);
    const std::vector<RenderTrack> tracks = RenderTracksOf(prepared.disc, prepared.plan);
    std::vector<TrackNameFields> fields;
    for (const RenderTrack& track : tracks) fields.push_back(NameFields(info, track));
    auto names = PlanTrackFileNames(choice.folder, choice.pattern, fields,
                                    choices.overwrite ? ExistingFiles::Overwrite : ExistingFiles::Refuse);
    if (const std::string* refusal = std::get_if<std::string>(&names)) {
        std::fprintf(stderr, "tunavox render: %s\n", refusal->c_str());
        return kExitUsage;
    }
    if (RefusedAsExisting(TrackFilesCueSheet(choice, info), choices)) return kExitUsage;
    std::vector<TrackFile> planned;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::uint64_t samples = std::uint64_t(tracks[i].frames) * 588;
        planned.push_back({std::get<0>(names)[i], {choices.compression, samples, TrackTags(info, tracks[i]), {}}});
    }
    TrackFiles files(std::move(planned), FormatOfName(choice.pattern));

    RenderRun run(
        context, std::move(prepared), files, [&files] { return files.Failure(); },
        PlaySession::AfterShortStop::NextTrack);
    const StopAtEnd stopAtEnd(context.control);
    Clock::time_point started;
    const auto played = Play(run, context, started);
    if (const int* status = std::get_if<int>(&played)) return *status;
    const std::vector<TrackFileResult> results = files.Results();
    WriteTrackFilesCueSheet(choice, info, tracks, results);
    ReportTrackFiles(tracks, results);
    if (const auto signal = std::get<0>(played)) {
        std::fprintf(stderr, "tunavox render: interrupted\n");
        return ExitOfSignal(*signal);
    }
    if (const auto failure = files.Failure()) {
        std::fprintf(stderr, "tunavox render: %s; make room on its disk, or choose another folder with --output\n",
                     failure->c_str());
        return kExitSoundOutput;
    }
    if (const std::string cut = TracksNotWhole(tracks, run.splitter.Outcomes()); !cut.empty()) {
        std::fprintf(stderr, "tunavox render: the drive could not read all of %s; their files are marked incomplete\n",
                     cut.c_str());
        return kExitStoppedShort;
    }
    const std::string name = info.text.album.empty() ? "disc" : SafeFileName(info.text.album);
    return context.checks.Finish(run.session.Disc(), choice.folder / (name + ".log"), stdout);
}

// A whole range into one FLAC file, with the album's tags, a cue sheet
// block of its tracks, and a CUE sheet beside it.
int RenderWholeFlac(const RenderContext& context, PreparedPlan prepared) {
    const PlaybackOptions& options = context.options;
    const RenderChoices& choices = context.choices;
    const RenderTarget target{options.output};
    const auto read = DiscInfo(context, prepared.disc);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const RenderDiscInfo& info = std::get<RenderDiscInfo>(read);
    const std::vector<RenderTrack> tracks = RenderTracksOf(prepared.disc, prepared.plan);
    const std::filesystem::path path(target.path);
    const std::filesystem::path cueSheetPath = std::filesystem::path(path).replace_extension(".cue");
    if (RefusedAsExisting(path, choices) || RefusedAsExisting(cueSheetPath, choices)) return kExitUsage;
    const FlacCueSheet cueSheet = CueSheetBlock(info, tracks);
    RangeFile file(MakeAudioFile(target.path, AudioFileFormat::Flac,
                                 {choices.compression, cueSheet.leadOut, AlbumTags(info), cueSheet}));
    if (const auto reason = file.Open()) return ReportNotCreated(*reason);

    RenderRun run(
        context, std::move(prepared), file, [&file] { return file.Failure(); }, PlaySession::AfterShortStop::Finish);
    const StopAtEnd stopAtEnd(context.control);
    Clock::time_point started;
    const auto played = Play(run, context, started);
    if (const int* status = std::get_if<int>(&played)) return *status;
    const auto failure = file.Close();
    WriteCueSheet(cueSheetPath, CueSheetText(info, {{path.filename().string(), tracks}}));
    if (const auto signal = std::get<0>(played)) {
        std::fprintf(stderr, "tunavox render: interrupted; %s holds the first %s\n", target.Name().c_str(),
                     FormatClock(run.session.View().playedFrames).c_str());
        return ExitOfSignal(*signal);
    }
    if (failure) {
        std::fprintf(stderr, "tunavox render: %s; make room on its disk, or choose a file on another with --output\n",
                     failure->c_str());
        return kExitSoundOutput;
    }
    if (const auto& stop = run.session.StoppedShort()) {
        std::fprintf(stderr, "tunavox render: %s; %s holds the audio before it\n",
                     DescribeShortStop(*stop, run.session.Disc()).c_str(), target.Name().c_str());
        return kExitStoppedShort;
    }
    ReportWritten(target, run.session, context.drive, Clock::now() - started);
    return context.checks.Finish(run.session.Disc(), LogBeside(target.path), stdout);
}

int Render(const PlaybackOptions& options, const RenderChoices& choices, const RipOptions& ripOptions,
           const LibraryDoor& library, const OpenedDrive& drive) {
    // First, so that it outlives the stream that wakes it.
    Terminal terminal(Terminal::KeyUse::Ignore);
    UseOutput("program");
    LibraryPlayerControl control(library, drive.Request());
    auto prepared = PreparePlan(control, drive, options, "render");
    if (const int* status = std::get_if<int>(&prepared)) return *status;
    PreparedPlan& plan = std::get<PreparedPlan>(prepared);
    OnlineOptions typed = options.online;
    typed.accurateRipServer = ripOptions.accurateRip;
    const OnlineSettings online = ResolveOnlineSettings(typed);
    RipChecks checks(ripOptions, online, library, drive);
    const PlayPlan readPlan = checks.PlanToRead(plan.disc, plan.plan);
    const RenderContext context{options, choices,  control, drive, terminal, {&checks.Consumer()},
                                checks,  readPlan, online};
    const OutputChoice choice = ChooseOutput(options.output, choices.split);
    if (choices.split && choice.form == OutputChoice::Form::WholeFile) {
        std::fprintf(stderr, "tunavox render: --split writes files: give --output a folder or a file name, not -\n");
        return kExitUsage;
    }
    if (choice.form == OutputChoice::Form::TrackFiles) return RenderTrackFiles(context, choice, std::move(plan));
    if (options.output != kStandardOutput && FormatOfName(options.output) == AudioFileFormat::Flac) {
        return RenderWholeFlac(context, std::move(plan));
    }
    return RenderWholeWav(context, std::move(plan));
}

CommandRun DefineRender(CLI::App& parser) {
    auto options = std::make_shared<PlaybackOptions>();
    auto choices = std::make_shared<RenderChoices>();
    auto ripOptions = std::make_shared<RipOptions>();
    AddSourceAndRangeOptions(parser, *options);
    AddSpeedOption(parser, options->speed, "the drive's reading speed, in times 1x, or max (default: max)");
    AddTextLanguageOption(parser, options->language);
    AddOnlineOptions(parser, options->online);
    parser
        .add_option("--output", options->output,
                    "where the audio goes: a WAV file (16-bit stereo, 44100 Hz), a FLAC file (.flac, with the "
                    "album's tags and a cue sheet), - for a WAV stream on standard output (its header states the "
                    "whole range's length up front, as sox does on a pipe), a folder for one FLAC file a track, or "
                    "a name pattern such as \"flac/{number:02} {title}.flac\" ({number}, {title}, {artist}, "
                    "{album})")
        ->type_name("FILE|FOLDER|PATTERN")
        ->required()
        ->check([](const std::string& path) { return path.empty() ? std::string("--output needs a path") : ""; });
    parser.add_flag("--split", choices->split,
                    "one file a track: FILE.flac becomes \"FILE 01.flac\", \"FILE 02.flac\", … beside it");
    parser
        .add_option("--compression", choices->compression,
                    "FLAC compression level, 0 (fastest) to 8 (smallest) (default: 5)")
        ->type_name("0..8")
        ->check(CLI::Range(0u, 8u));
    parser.add_flag("--overwrite", choices->overwrite, "replace files that are there already");
    AddRipOptions(parser, *ripOptions);
    return [options, choices, ripOptions] {
        return WithDrive(options->selection, [&](const LibraryDoor& library, const OpenedDrive& drive) {
            return Render(*options, *choices, *ripOptions, library, drive);
        });
    };
}

const CommandRegistration renderCommand({
    .name = "render",
    .summary = "play tracks into WAV or FLAC files as fast as the drive reads",
    .example = "tunavox render --image disc.cue --output flac/   one FLAC file a track, with tags and a CUE sheet",
    .define = DefineRender,
});

}  // namespace
}  // namespace tunavox::tool
