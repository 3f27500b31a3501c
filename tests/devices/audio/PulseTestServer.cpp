/*
 * Runs a sound server of the test's own and takes it down again. The constructor makes a temporary
 * folder; Start fills it with configuration, brings up the programs one by one through StartPiece,
 * and connects to the socket once before it points PULSE_SERVER there. PulseAudio is the single
 * process server_, while PipeWire takes four, with server_ as the one that clients reach. Both
 * listen on socket_, so a client connects the same way to either. The destructor stops the
 * programs before it removes their folder.
 */
#include "devices/audio/PulseTestServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tunavox::test {
namespace {

using namespace std::chrono_literals;

// Far beyond a normal start of any piece.
constexpr auto kStartBound = 10s;

// A connection that is accepted and dropped at once is proof enough; nothing is sent.
bool SocketAnswers(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy leaves its last byte alone, so the path stays
    // terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool answers = connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return answers;
}

}  // namespace

std::string SoundServerName(SoundServer server) { return server == SoundServer::PipeWire ? "PipeWire" : "PulseAudio"; }

PulseTestServer::PulseTestServer(SoundServer kind) : kind_(kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-pulse-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place. On failure folder_ stays empty, which
    // MakeFolders reports later, as a constructor has no message to return.
    if (mkdtemp(pattern.data())) folder_ = pattern;
    socket_ = folder_ + "/native";
}

PulseTestServer::~PulseTestServer() {
    Stop();
    if (!folder_.empty()) {
        // With an error code remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PulseTestServer::Start(std::string& why) {
    if (!MakeFolders(why)) return false;
    const bool started = kind_ == SoundServer::PipeWire ? StartPipeWire(why) : StartPulseAudio(why);
    // The log line that StartPiece waited for says the program is up; this shows that the socket
    // takes clients too.
    if (started && !SocketAnswers(socket_)) {
        why = "the test sound server does not answer on " + socket_ + "; its log:\n" + Log();
        Stop();
        return false;
    }
    // Set only after the server has answered, so a failed start leaves the variable of this
    // process as it was.
    if (started) setenv("PULSE_SERVER", ServerString().c_str(), 1);
    return started;
}

bool PulseTestServer::MakeFolders(std::string& why) {
    if (folder_.empty()) {
        why = "cannot make a temporary folder for the sound server";
        return false;
    }
    for (const char* sub : {"runtime", "state", "home/.config"}) {
        std::filesystem::create_directories(folder_ + "/" + sub);
    }
    // The folder serves as XDG_RUNTIME_DIR, which must be open to its owner alone.
    std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
    return true;
}

// ChildProcess puts these in place of the host's settings of the same names, so the programs look
// for configuration, state and sockets inside folder_ and not in the user's home. Only PipeWire
// gets a session bus address, as only StartPipeWire starts a bus.
std::vector<std::string> PulseTestServer::ServerEnvironment() const {
    return {
        "HOME=" + folder_ + "/home",
        "XDG_CONFIG_HOME=" + folder_ + "/home/.config",
        "XDG_RUNTIME_DIR=" + folder_ + "/runtime",
        "XDG_STATE_HOME=" + folder_ + "/state",
        "PULSE_RUNTIME_PATH=" + folder_ + "/runtime",
        "PULSE_STATE_PATH=" + folder_ + "/state",
        "PIPEWIRE_RUNTIME_DIR=" + folder_ + "/runtime",
        "DBUS_SESSION_BUS_ADDRESS=" +
            (kind_ == SoundServer::PipeWire ? "unix:path=" + folder_ + "/runtime/bus" : std::string("disabled:")),
        "DBUS_SYSTEM_BUS_ADDRESS=disabled:",
    };
}

// The errors stream is captured because the ready text is looked for there; standard output is
// thrown away. A program that ends early ends the wait at once instead of using up the bound. When
// the text does not come, Stop also takes down the pieces started before this one.
bool PulseTestServer::StartPiece(ChildProcess& piece, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment, const std::string& ready,
                                 std::string& why) {
    if (!piece.Start(arguments, environment, OutputTo::File("/dev/null"), OutputTo::Capture(), why)) return false;
    const bool started = piece.WaitForOutput(
        [&ready](const CapturedOutput& captured) { return captured.errors.find(ready) != std::string::npos; },
        kStartBound);
    if (!started) {
        why = arguments[0] + " of the test sound server did not start; its log:\n" + piece.Captured().errors;
        Stop();
    }
    return started;
}

void PulseTestServer::WritePulseAudioConfiguration() {
    std::filesystem::create_directories(folder_ + "/home/.config/pulse");
    // Without these rates the sink would resample or start with zeros.
    std::ofstream(folder_ + "/home/.config/pulse/daemon.conf") << "default-sample-rate = 44100\n"
                                                                  "alternate-sample-rate = 44100\n"
                                                                  "exit-idle-time = -1\n";
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // before the server reads it. The sink is loaded before the socket, so a client that can
    // connect finds the sink there.
    std::ofstream(folder_ + "/server.pa")
        << "load-module module-null-sink sink_name=tunavox_test rate=44100 format=s16le channels=2 norewinds=1\n"
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
        << "set-default-sink tunavox_test\n";
}

bool PulseTestServer::StartPulseAudio(std::string& why) {
    WritePulseAudioConfiguration();
    // -n keeps the default script out and -F runs the one written above, so the host's sound
    // devices are not loaded by it. Staying in the foreground keeps the server under the process
    // id that ChildProcess watches.
    const std::vector<std::string> arguments = {
        "pulseaudio",           "-n",
        "--daemonize=no",       "--exit-idle-time=-1",
        "--use-pid-file=no",    "--log-target=stderr",
        "--log-level=info",     "-F",
        folder_ + "/server.pa",
    };
    // The server says so once it has run its script, whose last module is
    // the socket.
    return StartPiece(server_, arguments, ServerEnvironment(), "Daemon startup complete.", why);
}

void PulseTestServer::WritePipeWireConfiguration() {
    const std::string config = folder_ + "/home/.config";
    for (const char* sub : {"/pipewire/pipewire.conf.d", "/pipewire/pipewire-pulse.conf.d", "/wireplumber/main.lua.d",
                            "/wireplumber/bluetooth.lua.d"}) {
        std::filesystem::create_directories(config + sub);
    }
    // The graph runs at the sink's rate, so nothing is resampled, and in
    // quanta of 186 ms whatever a client asks for: on a busy machine a
    // shorter cycle that a client misses is heard as a gap. The sink lingers
    // without a client, as PulseAudio's null sink does.
    std::ofstream(config + "/pipewire/pipewire.conf.d/tunavox.conf")
        << "context.properties = {\n"
           "  default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ]\n"
           "  default.clock.quantum = 8192 default.clock.min-quantum = 8192 default.clock.max-quantum = 8192\n"
           "}\n"
           "context.objects = [\n"
           "  { factory = adapter args = {\n"
           "      factory.name = support.null-audio-sink node.name = tunavox_test media.class = Audio/Sink\n"
           "      audio.format = S16LE audio.rate = 44100 audio.channels = 2 audio.position = [ FL FR ]\n"
           "      object.linger = true priority.session = 2000 } }\n"
           "]\n";
    // This is the same socket path the PulseAudio script uses, so SocketAnswers and ServerString
    // serve both kinds.
    std::ofstream(config + "/pipewire/pipewire-pulse.conf.d/tunavox.conf")
        << "pulse.properties = { server.address = [ \"unix:" << socket_ << "\" ] }\n";
    // The session manager links streams to the sink; the host's own
    // devices stay out of the test.
    std::ofstream(config + "/wireplumber/main.lua.d/90-tunavox.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
    std::ofstream(config + "/wireplumber/bluetooth.lua.d/90-tunavox.lua") << "bluez_monitor.enabled = false\n";
}

// The order follows what each program needs: the bus, then pipewire, then the session manager that
// joins them, then the PulseAudio layer. The && chain stops at the first piece that fails. The bus
// prints its address on descriptor 2, which is the captured stream, so "unix:path=" there means it
// is up.
bool PulseTestServer::StartPipeWire(std::string& why) {
    WritePipeWireConfiguration();
    std::vector<std::string> environment = ServerEnvironment();
    // The log level matters to the start itself, because StartPiece finds the ready lines of these
    // programs in their logs.
    environment.push_back("PIPEWIRE_DEBUG=3");
    environment.push_back("WIREPLUMBER_DEBUG=3");
    // The session manager needs a session bus; this one is the server's own.
    return StartPiece(bus_,
                      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                       "--address=unix:path=" + folder_ + "/runtime/bus", "--print-address=2"},
                      environment, "unix:path=", why) &&
           StartPiece(pipewire_, {"pipewire"}, environment, "start main loop", why) &&
           StartPiece(sessionManager_, {"wireplumber"}, environment, "set default node for Audio/Sink: tunavox_test",
                      why) &&
           StartPiece(server_, {"pipewire-pulse"}, environment, "start main loop", why);
}

// Pieces that are not running are passed over, so this suits PulseAudio, a half-started PipeWire
// and a second call alike. A piece that outlasts its 5 seconds is killed by ChildProcess::Stop.
void PulseTestServer::StopAll(int signalNumber) {
    // The program clients talk to goes first, so they see it go as a crash.
    for (ChildProcess* piece : {&server_, &sessionManager_, &pipewire_, &bus_}) {
        if (piece->Running()) piece->Stop(signalNumber, 5s);
    }
}

// SIGKILL gives the programs no chance to say goodbye to clients or clean up, unlike the SIGTERM
// that Stop sends.
void PulseTestServer::Kill() { StopAll(SIGKILL); }

void PulseTestServer::Stop() { StopAll(SIGTERM); }

// Holds the errors of server_ alone, not of PipeWire's other pieces, and can still be read after
// it has stopped.
std::string PulseTestServer::Log() const { return server_.Captured().errors; }

std::vector<std::string> PulseTestServer::ClientEnvironment() const { return {"PULSE_SERVER=" + ServerString()}; }

}  // namespace tunavox::test
