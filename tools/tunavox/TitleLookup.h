// Looking a disc's titles up in MusicBrainz: first the cache, then the
// server, by disc ID with the TOC so that an unknown ID still gets a match by
// track lengths, and a CD stub only when nothing else answers.
//
// TitleLookup runs one lookup on a worker thread of its own, so that
// playing never waits for the network. The worker owns the HTTP client and
// the cache; the main task owns the TitleLookup and takes the outcome once
// through Take. They share only the outcome, under mutex_. The destructor
// stops the worker (a transfer or wait in progress ends at once) and joins it.
#pragma once

#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/MusicBrainzClient.h"
#include "tools/tunavox/MusicBrainzReply.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tunavox::tool {

struct LookupRequest {
    MusicBrainzId disc;
    std::string server;
    std::filesystem::path cacheFolder;
};

struct LookupOutcome {
    std::optional<MusicBrainzAnswer> answer;
    std::vector<std::string> notes;  // what could not be got, and from where the answer came
};

// The lookup itself, on the caller's thread.
LookupOutcome LookUpTitles(const LookupRequest& request, StopSignal& stop);

// The titles a lookup found, ready to show: the chosen release's text with
// notes on the choice and on what failed; an empty text with the notes when
// none was found.
DiscText TextOfOutcome(const LookupOutcome& outcome);

class TitleLookup {
public:
    // Starts the worker; `ready` runs on it once the outcome can be taken.
    TitleLookup(LookupRequest request, std::function<void()> ready);
    ~TitleLookup();
    TitleLookup(const TitleLookup&) = delete;
    TitleLookup& operator=(const TitleLookup&) = delete;

    // The outcome, once, when the worker has it.
    std::optional<LookupOutcome> Take();

private:
    void Run(const LookupRequest& request);

    std::function<void()> ready_;
    StopSignal stop_;
    std::mutex mutex_;
    std::optional<LookupOutcome> outcome_;
    std::thread thread_;  // started in the constructor's body, once the members above exist
};

}  // namespace tunavox::tool
