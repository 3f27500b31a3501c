// How `play` shows what happens: a live status line on a terminal, plain
// lines for logs, or JSON objects for scripts. Reports write to the stream
// they are given.
#pragma once

#include "tools/tunavox/DiscText.h"
#include "tools/tunavox/PlaySession.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tunavox::tool {

class PlayReport {
public:
    virtual ~PlayReport() = default;
    // Once, when the first run plays; `source` names the disc.
    virtual void Begin(const PlaySession& session, const std::string& source) = 0;
    // After every poll, with what happened since the one before.
    virtual void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
                      std::chrono::steady_clock::time_point now) = 0;
    // Once, when playing ends for any reason.
    virtual void End(const PlaySession& session) = 0;
    // Before the program stops for Ctrl-Z: leaves the screen to the shell;
    // the next Show after the program goes on draws again.
    virtual void Suspend(const PlaySession&) {}
    // When an online lookup ended: `text` is what to show from now on (the
    // disc's own text when the lookup found nothing or CD-Text wins), its
    // notes what the lookup said; `found` whether it brought titles.
    virtual void Titles(const PlaySession& session, DiscText text, bool found) = 0;
    // After a command from standard input: `error` says why it was not
    // carried out, or is empty.
    virtual void Answer(const std::string& /*command*/, const std::optional<std::string>& /*error*/) {}
};

// Each shows the titles and performers of `text`, when the disc has them.
std::unique_ptr<PlayReport> MakeStatusLineReport(std::FILE* stream, DiscText text = {});
std::unique_ptr<PlayReport> MakePlainReport(std::FILE* stream, DiscText text = {});
// The JSON report's start object also carries `discIds` when given.
std::unique_ptr<PlayReport> MakeJsonReport(std::FILE* stream, DiscText text = {},
                                           std::optional<nlohmann::json> discIds = std::nullopt);

// "tracks 1-4", "track 3", "tracks 1-2, 4" for the plan's runs, in the disc's numbers.
std::string DescribeTracks(const PlayPlan& plan, const DiscLayout& disc);
// A plain sentence for a stop short of the range's end.
std::string DescribeShortStop(const PlayEvent& stop, const DiscLayout& disc);

}  // namespace tunavox::tool
