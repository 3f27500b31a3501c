// Asks a MusicBrainz server (ws/2) over HTTP with libcurl, as its rules
// ask: a User-Agent naming tunavox and its version, at least a second
// between requests, and after a 503 one retry once the server's
// Retry-After (or a second) has passed. Each request gives up after a time
// limit (3 s), and at once when the owner stops it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace tunavox::tool {

// Ends a worker's waits early: the owner calls Stop, the worker waits with
// SleepFor and checks Stopped between steps.
class StopSignal {
public:
    void Stop();
    bool Stopped() const;
    // False when stopped before the time was up.
    bool SleepFor(std::chrono::milliseconds time);

private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

struct HttpAnswer {
    long status = 0;      // 0 when no answer came
    std::string body;     // at most kLargestReply bytes
    std::string failure;  // why no answer came, for people
};

inline constexpr std::size_t kLargestReply = 4 << 20;
inline constexpr auto kRequestLimit = std::chrono::seconds(3);
inline constexpr auto kRequestSpacing = std::chrono::seconds(1);
// A 503 that asks for a longer wait than this is taken as "not now".
inline constexpr auto kLongestRetryWait = std::chrono::seconds(10);

// Sets libcurl up for the process; the main thread calls it before any
// worker asks.
void StartHttp();

class MusicBrainzClient {
public:
    // `server` is the ws/2 root, e.g. "https://musicbrainz.org/ws/2".
    MusicBrainzClient(std::string server, StopSignal& stop);

    // GET server + `path`, paced, a 503 retried once.
    HttpAnswer Get(const std::string& path);

private:
    HttpAnswer Once(const std::string& url, std::optional<std::chrono::seconds>& retryAfter);
    bool WaitForTurn();

    std::string server_;
    StopSignal& stop_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace tunavox::tool
