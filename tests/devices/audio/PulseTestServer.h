// A private PulseAudio server for the real-sound tests: started by the test
// itself (as root, without dbus), with runtime, state and configuration
// folders of its own under a temporary folder, one null sink at 44100 Hz
// without rewinds (so the sink neither resamples nor rewrites what it has
// rendered), and an anonymous unix socket. Start() points PULSE_SERVER of
// this process at it; Kill() ends it by its process id, as a crash would.
#pragma once

#include "devices/audio/ChildProcess.h"

#include <string>

namespace tunavox::test {

class PulseTestServer {
public:
    PulseTestServer();
    ~PulseTestServer();

    // False with a message when the server cannot be started or does not
    // answer within a few seconds.
    bool Start(std::string& why);
    void Kill();
    void Stop();

    std::string ServerString() const { return "unix:" + socket_; }
    std::string Monitor() const { return "tunavox_test.monitor"; }
    std::string Folder() const { return folder_; }
    std::string Log() const;
    // The environment a client program needs to reach the server.
    std::vector<std::string> ClientEnvironment() const;

private:
    bool WriteConfiguration(std::string& why);
    bool WaitForSocket();

    std::string folder_;
    std::string socket_;
    ChildProcess server_;
};

}  // namespace tunavox::test
