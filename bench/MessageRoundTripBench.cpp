// One message round trip between two tasks (PutMsg; the other task WaitPort,
// GetMsg, ReplyMsg; WaitPort and GetMsg of the reply), beside the baseline of
// a bare std::mutex/std::condition_variable hand-off there and back between
// two threads, measured in the same run.
#include "system/exec/Ports.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

struct EchoMessage {
    Message header{};
    bool quit = false;
};

// Replies every message that arrives until one asks it to quit.
void Echo(std::promise<MsgPort*> ready) {
    MsgPort* port = exec::CreateMsgPort();
    ready.set_value(port);
    if (!port) return;
    for (bool quit = false; !quit;) {
        exec::WaitPort(port);
        Message* message = exec::GetMsg(port);
        quit = reinterpret_cast<EchoMessage*>(message)->quit;
        exec::ReplyMsg(message);
    }
    exec::DeleteMsgPort(port);
}

// True when the reply that came back is the message sent.
bool RoundTrip(MsgPort* to, MsgPort* replyPort, EchoMessage& message) {
    exec::PutMsg(to, &message.header);
    exec::WaitPort(replyPort);
    return exec::GetMsg(replyPort) == &message.header;
}

void BM_ExecMessageRoundTrip(benchmark::State& state) {
    MsgPort* replyPort = exec::CreateMsgPort();
    if (!replyPort) return state.SkipWithError("no reply port");
    std::promise<MsgPort*> ready;
    std::future<MsgPort*> echoPort = ready.get_future();
    std::thread echo(Echo, std::move(ready));
    MsgPort* to = echoPort.get();
    EchoMessage message;
    message.header.mn_ReplyPort = replyPort;

    if (!to) state.SkipWithError("no port for the echoing task");
    for (auto _ : state) {
        if (!RoundTrip(to, replyPort, message)) {
            state.SkipWithError("the reply was not the message sent");
            break;
        }
    }

    message.quit = true;
    if (to) RoundTrip(to, replyPort, message);
    echo.join();
    exec::DeleteMsgPort(replyPort);
}
BENCHMARK(BM_ExecMessageRoundTrip)->UseRealTime();

// The baseline: the least two threads need to hand a turn there and back.
class HandOff {
public:
    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return turn_ == Turn::Server || quit_; });
            if (quit_) {
                return;
            }
            turn_ = Turn::Client;
            changed_.notify_all();
        }
    }
    void RoundTrip() {
        std::unique_lock lock(mutex_);
        turn_ = Turn::Server;
        changed_.notify_all();
        changed_.wait(lock, [this] { return turn_ == Turn::Client; });
    }
    void Quit() {
        std::lock_guard guard(mutex_);
        quit_ = true;
        changed_.notify_all();
    }

private:
    enum class Turn { Client, Server };
    std::mutex mutex_;
    std::condition_variable changed_;
    Turn turn_ = Turn::Client;
    bool quit_ = false;
};

void BM_MutexConditionHandOff(benchmark::State& state) {
    HandOff handOff;
    std::thread server([&handOff] { handOff.Serve(); });
    for (auto _ : state) {
        handOff.RoundTrip();
    }
    handOff.Quit();
    server.join();
}
BENCHMARK(BM_MutexConditionHandOff)->UseRealTime();

}  // namespace
