/*
 * Serves one loopback client at a time on its own thread: it reads a request's head, records it,
 * and sends what the test's function returns or keeps the connection open. The constructor opens
 * the listener and a pipe before starting that thread, and the thread waits on the pipe beside
 * whichever socket it is watching. A byte written by the destructor therefore ends either wait,
 * and as nobody reads it, it stays there for the next poll too. The request list is shared with
 * the test under the mutex, while the held connections belong to the serving thread until it is
 * joined.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace tunavox::tool {
namespace {

constexpr std::size_t kLargestRequest = 64 << 10;

// Reads until the blank line that ends the request's head; empty when the
// client went away first or the stop came.
std::string ReadHead(int client, int stop) {
    std::string head;
    char buffer[4096];
    // The limit is tested before each read, so a head may pass it by up to 4095 bytes. One that
    // reaches it without a blank line is returned as it stands.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLargestRequest) {
        pollfd waits[2] = {{client, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(waits, 2, -1) <= 0 || waits[1].revents) return {};
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        head.append(buffer, std::size_t(got));
    }
    return head;
}

HttpRequest Parse(const std::string& head) {
    HttpRequest request;
    request.arrived = std::chrono::steady_clock::now();
    std::istringstream lines(head);
    std::string line, method;
    std::getline(lines, line);
    std::istringstream(line) >> method >> request.target;
    // getline drops the newline but keeps the carriage return, so the blank line arrives as "\r".
    while (std::getline(lines, line) && line != "\r") {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        request.headers[name] = value;
    }
    return request;
}

std::string Format(const HttpReply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
    text += "Content-Type: application/json\r\nConnection: close\r\n";
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    return text + "\r\n" + reply.body;
}

void SendAll(int client, const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
        // MSG_NOSIGNAL turns a client that hung up into a failed send; a SIGPIPE would end the
        // whole test process.
        const ssize_t wrote = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += std::size_t(wrote);
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::function<HttpReply(const HttpRequest&)> answer)
    : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at zero for bind, so the system picks a free one, and getsockname writes it
    // back into address for port_.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("the loopback server could not start");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    (void)!write(wake_[1], "x", 1);
    // The thread still uses these descriptors until it is joined, so the closing comes after.
    thread_.join();
    for (int client : held_) close(client);
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string LoopbackHttpServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ws/2"; }

std::vector<HttpRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::Serve() {
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 || waits[1].revents) return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) Answer(client);
    }
}

void LoopbackHttpServer::Answer(int client) {
    const std::string head = ReadHead(client, wake_[0]);
    if (head.empty()) {
        close(client);
        return;
    }
    HttpRequest request = Parse(head);
    {
        // Recorded before the answer is made, so a request left hanging counts too. The lock ends
        // with this block, which lets the test call Requests while answer_ is still waiting.
        std::lock_guard lock(mutex_);
        request.number = requests_.size();
        requests_.push_back(request);
    }
    const HttpReply reply = answer_(request);
    if (reply.never) {
        held_.push_back(client);
        return;
    }
    SendAll(client, Format(reply));
    close(client);
}

}  // namespace tunavox::tool
