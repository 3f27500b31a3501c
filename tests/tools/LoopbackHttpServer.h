// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the tool's
// online lookups: it records each request and answers with what the test's
// function returns, or holds the connection open without an answer. One
// thread, plain sockets, one connection at a time, GET only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tunavox::tool {

struct HttpRequest {
    std::string target;                          // "/ws/2/discid/…?inc=…"
    std::map<std::string, std::string> headers;  // names in lower case
    std::chrono::steady_clock::time_point arrived;
    std::size_t number = 0;  // 0 for the server's first request
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool never = false;  // hold the connection open and never answer
};

class LoopbackHttpServer {
public:
    // `answer` runs on the server's thread for each request, in order.
    explicit LoopbackHttpServer(std::function<HttpReply(const HttpRequest&)> answer);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The ws/2 root under this server: "http://127.0.0.1:PORT/ws/2".
    std::string Url() const;
    std::vector<HttpRequest> Requests() const;

private:
    void Serve();
    void Answer(int client);

    std::function<HttpReply(const HttpRequest&)> answer_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // the destructor writes here to end Serve
    unsigned port_ = 0;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::vector<int> held_;  // connections left unanswered, closed at the end
    std::thread thread_;     // last: starts once the members above exist
};

}  // namespace tunavox::tool
