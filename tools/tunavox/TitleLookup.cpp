/*
 * Finds a disc's titles, from the cache when it can and from the server otherwise. TitleLookup
 * runs LookUpTitles on its own thread, stores the outcome under mutex_ and then calls ready_; the
 * owner collects it with Take. Problems don't throw here but become notes in the outcome, which
 * TextOfOutcome puts ahead of the text's own notes.
 */
#include "tools/tunavox/TitleLookup.h"

#include "tools/tunavox/TitleCache.h"

#include <algorithm>
#include <utility>

namespace tunavox::tool {
namespace {

constexpr char kIncludes[] = "?inc=recordings+artist-credits&fmt=json";

// In a query '+' stands for a space, so "1 2 300" becomes "1+2+300".
std::string TocParameter(std::string toc) {
    std::replace(toc.begin(), toc.end(), ' ', '+');
    return toc;
}

// What the chosen release was, and that there were others.
void NoteChoice(const MusicBrainzAnswer& answer, std::vector<std::string>& notes) {
    // Needs at least one release and a chosen index within the list.
    const std::string release = DescribeRelease(answer.releases[answer.chosen]);
    if (answer.kind == ReplyKind::Guess)
        notes.push_back("MusicBrainz does not know this disc; " + release + " fits its track lengths best");
    if (answer.releases.size() > 1) {
        notes.push_back("took " + release + ", the best fit of " + std::to_string(answer.releases.size()) +
                        " releases ('tunavox toc --online --releases' lists them)");
    }
}

// The outcome of a 200 or 404 reply; whether it is worth keeping.
bool ReadReply(const CachedReply& reply, const MusicBrainzId& disc, LookupOutcome& outcome) {
    // The body is not parsed. Returning true has the 404 cached too, so a later lookup of an
    // unknown disc is answered from disk.
    if (reply.status == 404) {
        outcome.notes.push_back("the disc is not in MusicBrainz");
        return true;
    }
    auto read = ReadMusicBrainzReply(reply.body, disc);
    if (auto* why = std::get_if<std::string>(&read)) {
        outcome.notes.push_back("no titles from MusicBrainz: " + *why);
        // False keeps an unreadable reply out of the cache.
        return false;
    }
    outcome.answer = std::move(std::get<MusicBrainzAnswer>(read));
    NoteChoice(*outcome.answer, outcome.notes);
    return true;
}

std::string FailureOf(const HttpAnswer& answer) {
    // Status 0 means there is no HTTP status to report, so the client's own failure text is used.
    if (answer.status == 0) return "no titles from MusicBrainz: " + answer.failure;
    return "no titles from MusicBrainz: the server answered HTTP " + std::to_string(answer.status);
}

}  // namespace

LookupOutcome LookUpTitles(const LookupRequest& request, StopSignal& stop) {
    LookupOutcome outcome;
    const TitleCache cache(request.cacheFolder);
    auto cached = cache.Read(request.disc.id);
    if (auto* reply = std::get_if<CachedReply>(&cached)) {
        if (ReadReply(*reply, request.disc, outcome)) return outcome;
        // Drops the note ReadReply has just added about the cached reply, leaving only the one
        // below.
        outcome = {};
        outcome.notes.push_back("the cached answer for this disc is unusable; asking again");
    } else if (const auto& why = std::get<std::string>(cached); !why.empty()) {
        outcome.notes.push_back(why);
    }
    MusicBrainzClient client(request.server, stop);
    const std::string path = "/discid/" + request.disc.id + kIncludes;
    HttpAnswer answer = client.Get(path + "&cdstubs=no&toc=" + TocParameter(request.disc.toc));
    // A CD stub is unreviewed: it is asked for only when no release answered.
    if (answer.status == 404) answer = client.Get(path);
    // Any other status ends the lookup before the cache is written, so the next lookup asks the
    // server again.
    if (answer.status != 200 && answer.status != 404) {
        outcome.notes.push_back(FailureOf(answer));
        return outcome;
    }
    const CachedReply reply{answer.status, std::move(answer.body)};
    // The reply is kept only after it was read successfully. A failed write adds a note and the
    // titles are still returned.
    if (ReadReply(reply, request.disc, outcome)) {
        if (const std::string why = cache.Write(request.disc.id, reply); !why.empty()) outcome.notes.push_back(why);
    }
    return outcome;
}

DiscText TextOfOutcome(const LookupOutcome& outcome) {
    DiscText text = outcome.answer ? outcome.answer->text : DiscText{};
    text.notes.insert(text.notes.begin(), outcome.notes.begin(), outcome.notes.end());
    return text;
}

// The thread starts in the body, after the members are constructed and StartHttp has returned. The
// closure owns the request, so the caller's copy may go away.
TitleLookup::TitleLookup(LookupRequest request, std::function<void()> ready) : ready_(std::move(ready)) {
    StartHttp();
    thread_ = std::thread([this, request = std::move(request)] { Run(request); });
}

TitleLookup::~TitleLookup() {
    // Must come before the join: the client on the thread was given this same signal, and the join
    // waits until Run returns.
    stop_.Stop();
    thread_.join();
}

void TitleLookup::Run(const LookupRequest& request) {
    LookupOutcome outcome = LookUpTitles(request, stop_);
    {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
    }
    // Called with mutex_ released, so the callback may itself call Take without deadlock.
    ready_();
}

std::optional<LookupOutcome> TitleLookup::Take() {
    std::lock_guard lock(mutex_);
    // The exchange empties outcome_, so an outcome is handed out once; before it is ready, and
    // after it was taken, the result is nullopt.
    return std::exchange(outcome_, std::nullopt);
}

}  // namespace tunavox::tool
