/*
 * Looks a disc's titles up on a worker while the caller waits, then merges them with the disc's
 * own text. AddOnlineTitles starts the lookup, AwaitOutcome looks for its result between redraws,
 * and SayWhatCame sums it up on standard error. Without an answer `info` keeps the text it came
 * with.
 */
#include "tools/tunavox/RenderTitles.h"

#include "tools/tunavox/OnlineTitles.h"
#include "tools/tunavox/StatusLine.h"
#include "tools/tunavox/TitleLookup.h"

#include <cstdio>
#include <unistd.h>

namespace tunavox::tool {
namespace {

using Clock = std::chrono::steady_clock;

void DrawWaiting(Clock::duration waited) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    // The carriage return redraws over the old line, and the escape sequence clears whatever a
    // longer text left behind.
    std::fprintf(stderr, "\rLooking the disc up in MusicBrainz\u2026 %lld s\x1b[K", static_cast<long long>(seconds));
    std::fflush(stderr);
}

// The lookup's outcome once the worker has it; none when the time is up or
// a signal came first. The worker wakes the wait when it is done.
std::optional<LookupOutcome> AwaitOutcome(TitleLookup& lookup, Terminal& terminal) {
    const bool progress = isatty(STDERR_FILENO) == 1;
    const Clock::time_point started = Clock::now();
    std::optional<LookupOutcome> outcome;
    // Take comes before the signal test, so a result that is ready is returned even when a signal
    // has come too; the caller looks at the signal again.
    while (!(outcome = lookup.Take()) && !terminal.Signal()) {
        const Clock::duration waited = Clock::now() - started;
        if (waited >= kLongestTitleWait) break;
        if (progress) DrawWaiting(waited);
        terminal.Wait(int(kRedrawInterval.count()));
    }
    if (progress) std::fputs("\r\x1b[K", stderr);
    return outcome;
}

std::string Joined(const std::vector<std::string>& notes) {
    std::string line;
    for (const std::string& note : notes) line += (line.empty() ? "" : "; ") + note;
    return line;
}

// One line on what the lookup gave: its notes, and what the titles are
// when it gave none.
void SayWhatCame(const std::optional<LookupOutcome>& outcome, const DiscText& discText) {
    std::vector<std::string> notes;
    if (!outcome) {
        notes.push_back("no titles from MusicBrainz: it did not answer within " +
                        std::to_string(kLongestTitleWait.count()) + " s");
    } else {
        notes = TextOfOutcome(*outcome).notes;
    }
    // Also reached when the lookup ended without an answer, so its own notes come first and this
    // one is joined after a semicolon.
    if (!outcome || !outcome->answer)
        notes.push_back(discText.Empty() ? "the tracks are named by their numbers"
                                         : "the titles are the disc's CD-Text");
    if (!notes.empty()) std::fprintf(stderr, "tunavox render: %s\n", Joined(notes).c_str());
}

}  // namespace

std::optional<int> AddOnlineTitles(RenderDiscInfo& info, const DiscLayout& disc, const OnlineSettings& settings,
                                   Terminal& terminal) {
    auto request = LookupWanted(disc, info.text, settings, "render", LookupUse::TitlesAndIds);
    if (!request) return std::nullopt;
    std::optional<LookupOutcome> outcome;
    {
        // The inner scope destroys the lookup before its result is used; `outcome` is declared
        // outside it to outlive it.
        TitleLookup lookup(std::move(*request), [&terminal] { terminal.WakeUp(); });
        outcome = AwaitOutcome(lookup, terminal);
    }
    if (terminal.Signal()) return terminal.Signal();
    SayWhatCame(outcome, info.text);
    if (!outcome || !outcome->answer) return std::nullopt;
    info.text = ChooseText(info.text, TextOfOutcome(*outcome), settings);
    // Other kinds of answer can change the titles but leave info.ids as they were.
    if (outcome->answer->kind == ReplyKind::Disc) info.ids = outcome->answer->ids;
    return std::nullopt;
}

}  // namespace tunavox::tool
