// A private sound server that speaks PulseAudio's protocol, for the
// real-sound tests: PulseAudio itself, or PipeWire with its PulseAudio layer
// (pipewire, wireplumber and pipewire-pulse on a session bus of their own).
// Started by the test itself (as root too), with runtime, state and
// configuration folders of its own under a temporary folder, one null sink
// at 44100 Hz s16le stereo that neither resamples nor rewrites what it has
// rendered, and a unix socket. Start() points PULSE_SERVER of this process
// at it; Kill() ends it by its process ids, as a crash would.
#pragma once

#include "devices/audio/ChildProcess.h"

#include <array>
#include <string>

namespace tunavox::test {

enum class SoundServer { PulseAudio, PipeWire };

// Every kind, for suites that run each check on each server.
inline constexpr std::array kSoundServers = {SoundServer::PulseAudio, SoundServer::PipeWire};

// "PulseAudio" or "PipeWire", for test names and messages.
std::string SoundServerName(SoundServer server);

class PulseTestServer {
public:
    explicit PulseTestServer(SoundServer kind = SoundServer::PulseAudio);
    ~PulseTestServer();

    // False with a message when the server cannot be started or does not
    // answer within a few seconds.
    bool Start(std::string& why);
    void Kill();
    void Stop();

    SoundServer Kind() const { return kind_; }
    std::string ServerString() const { return "unix:" + socket_; }
    std::string Monitor() const { return "tunavox_test.monitor"; }
    std::string Folder() const { return folder_; }
    std::string Log() const;
    // The environment a client program needs to reach the server.
    std::vector<std::string> ClientEnvironment() const;

private:
    bool MakeFolders(std::string& why);
    std::vector<std::string> ServerEnvironment() const;
    bool StartPulseAudio(std::string& why);
    void WritePulseAudioConfiguration();
    bool StartPipeWire(std::string& why);
    void WritePipeWireConfiguration();
    // Starts one of the server's programs and waits until it prints `ready`
    // on its errors.
    bool StartPiece(ChildProcess& piece, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const std::string& ready, std::string& why);
    void StopAll(int signalNumber);

    SoundServer kind_;
    std::string folder_;
    std::string socket_;
    // The program clients talk to: pulseaudio, or pipewire-pulse.
    ChildProcess server_;
    // PipeWire's other pieces, started before it.
    ChildProcess bus_;
    ChildProcess pipewire_;
    ChildProcess sessionManager_;
};

}  // namespace tunavox::test
