/*
 * Fetches paths from a server with libcurl, pacing the requests and letting another thread cut
 * short both the waits and the transfer. Get runs Once, which waits in WaitForTurn, performs a
 * blocking transfer whose callbacks fill a Transfer, and stamps last_, from which the next turn is
 * measured. The StopSignal is shared with the thread that calls Stop; last_ has no lock, so calls
 * of Get on one client must not overlap.
 */
#include "tools/tunavox/MusicBrainzClient.h"

#include "tools/tunavox/CurlLibrary.h"

#include <cstdlib>
#include <memory>
#include <strings.h>

#ifndef TUNAVOX_VERSION
#error "the build names the tool's version for the User-Agent"
#endif

namespace tunavox::tool {
namespace {

// The project has no public address yet to give as the contact.
constexpr char kUserAgent[] = "tunavox/" TUNAVOX_VERSION;

// What the callbacks and Once share for one request. `stop` must be set before the transfer
// starts, because Progress dereferences it.
struct Transfer {
    std::string body;
    bool tooLarge = false;
    std::optional<std::chrono::seconds> retryAfter;
    const StopSignal* stop = nullptr;
};

// The size is checked before appending, so the body stays within kLargestReply (4 << 20 = 4194304
// bytes). Returning a count other than the one given makes libcurl fail the transfer; tooLarge
// lets FailureOf tell this from other write errors.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > kLargestReply) {
        transfer.tooLarge = true;
        return 0;  // ends the transfer
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// Retry-After in seconds; the HTTP-date form is taken as a second.
std::size_t KeepHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    // libcurl's header data has no terminating null, hence the copy before the C string calls.
    // From "Retry-After: 5", strtol skips the blank and stops at the line end, giving 5.
    const std::string line(data, size * count);
    constexpr char kName[] = "retry-after:";
    if (line.size() > sizeof kName - 1 && strncasecmp(line.c_str(), kName, sizeof kName - 1) == 0) {
        const std::string value = line.substr(sizeof kName - 1);
        char* end = nullptr;
        const long seconds = std::strtol(value.c_str(), &end, 10);
        transfer.retryAfter = std::chrono::seconds(end != value.c_str() && seconds >= 0 ? seconds : 1);
    }
    return size * count;
}

int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->stop->Stopped() ? 1 : 0;
}

struct CurlRelease {
    void operator()(CURL* handle) const { Curl()->easyCleanup(handle); }
};

void SetOptions(CURL* handle, const std::string& url, Transfer& transfer) {
    Curl()->easySetopt(handle, CURLOPT_URL, url.c_str());
    Curl()->easySetopt(handle, CURLOPT_USERAGENT, kUserAgent);
    // The option call takes variable arguments and libcurl reads a long here, so the cast matters.
    // The limit covers the whole transfer: 3 s gives 3000.
    Curl()->easySetopt(handle, CURLOPT_TIMEOUT_MS, long(std::chrono::milliseconds(kRequestLimit).count()));
    Curl()->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);  // the worker thread must not meet SIGALRM
    Curl()->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl()->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    Curl()->easySetopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
    Curl()->easySetopt(handle, CURLOPT_WRITEDATA, &transfer);
    Curl()->easySetopt(handle, CURLOPT_HEADERFUNCTION, KeepHeader);
    Curl()->easySetopt(handle, CURLOPT_HEADERDATA, &transfer);
    Curl()->easySetopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    Curl()->easySetopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Progress is off by default; without this line libcurl would not call Progress, and Stop
    // could not cut a transfer short.
    Curl()->easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
}

std::string FailureOf(CURLcode code, const Transfer& transfer) {
    if (transfer.tooLarge) return "the reply was larger than " + std::to_string(kLargestReply >> 20) + " MiB";
    if (code == CURLE_OPERATION_TIMEDOUT) return "no answer within " + std::to_string(kRequestLimit.count()) + " s";
    return Curl()->easyStrerror(code);
}

}  // namespace

void StopSignal::Stop() {
    {
        // The flag changes under the mutex so that a worker between its test of stop_ and its
        // sleep cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
}

bool StopSignal::Stopped() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

bool StopSignal::SleepFor(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping and after each wake-up, so an earlier Stop returns
    // false at once and a spurious wake-up does not end the wait.
    return !stopped_.wait_for(lock, time, [this] { return stop_; });
}

void StartHttp() { Curl(); }

MusicBrainzClient::MusicBrainzClient(std::string server, StopSignal& stop) : server_(std::move(server)), stop_(stop) {}

bool MusicBrainzClient::WaitForTurn() {
    if (!last_) return !stop_.Stopped();
    const auto due = *last_ + kRequestSpacing;
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) return !stop_.Stopped();
    // duration_cast drops the fraction: 400.7 ms left becomes 400, which would end early, and the
    // extra millisecond makes it 401.
    return stop_.SleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                          std::chrono::milliseconds(1));
}

HttpAnswer MusicBrainzClient::Once(const std::string& url, std::optional<std::chrono::seconds>& retryAfter) {
    HttpAnswer answer;
    if (!WaitForTurn()) return {0, {}, "stopped"};
    if (!Curl()) return {0, {}, "libcurl (libcurl.so.4) could not be loaded"};
    std::unique_ptr<CURL, CurlRelease> handle(Curl()->easyInit());
    if (!handle) return {0, {}, "libcurl could not start"};
    Transfer transfer;
    transfer.stop = &stop_;
    SetOptions(handle.get(), url, transfer);
    const CURLcode code = Curl()->easyPerform(handle.get());
    // The spacing counts from the end of the exchange, so the server sees
    // at least a second between requests however long one took.
    last_ = std::chrono::steady_clock::now();
    if (code != CURLE_OK) return {0, {}, FailureOf(code, transfer)};
    Curl()->easyGetinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(transfer.body);
    retryAfter = transfer.retryAfter;
    return answer;
}

HttpAnswer MusicBrainzClient::Get(const std::string& path) {
    const std::string url = server_ + path;
    std::optional<std::chrono::seconds> retryAfter;
    HttpAnswer answer = Once(url, retryAfter);
    // Other statuses, such as 404, go back to the caller with their body; so do failures, whose
    // status is 0.
    if (answer.status != 503) return answer;
    const auto wait = retryAfter.value_or(kRequestSpacing);
    if (wait > kLongestRetryWait) {
        return {0, {}, "the server is busy and asked for a wait of " + std::to_string(wait.count()) + " s"};
    }
    // The pace still applies: a Retry-After of 0 waits the second anyway.
    if (!stop_.SleepFor(wait)) return {0, {}, "stopped"};
    answer = Once(url, retryAfter);
    if (answer.status == 503) return {0, {}, "the server stayed busy (503 twice)"};
    return answer;
}

}  // namespace tunavox::tool
