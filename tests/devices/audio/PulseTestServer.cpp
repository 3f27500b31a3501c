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

bool SocketAnswers(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool answers = connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return answers;
}

}  // namespace

PulseTestServer::PulseTestServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-pulse-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    socket_ = folder_ + "/native";
}

PulseTestServer::~PulseTestServer() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PulseTestServer::WriteConfiguration(std::string& why) {
    if (folder_.empty()) {
        why = "cannot make a temporary folder for the sound server";
        return false;
    }
    for (const char* sub : {"runtime", "state", "home/.config/pulse"}) {
        std::filesystem::create_directories(folder_ + "/" + sub);
    }
    std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
    // Without these rates the sink would resample or start with zeros.
    std::ofstream(folder_ + "/home/.config/pulse/daemon.conf") << "default-sample-rate = 44100\n"
                                                                  "alternate-sample-rate = 44100\n"
                                                                  "exit-idle-time = -1\n";
    std::ofstream(folder_ + "/server.pa")
        << "load-module module-null-sink sink_name=tunavox_test rate=44100 format=s16le channels=2 norewinds=1\n"
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
        << "set-default-sink tunavox_test\n";
    return true;
}

bool PulseTestServer::Start(std::string& why) {
    if (!WriteConfiguration(why)) return false;
    const std::vector<std::string> environment = {
        "HOME=" + folder_ + "/home",
        "XDG_CONFIG_HOME=" + folder_ + "/home/.config",
        "XDG_RUNTIME_DIR=" + folder_ + "/runtime",
        "PULSE_RUNTIME_PATH=" + folder_ + "/runtime",
        "PULSE_STATE_PATH=" + folder_ + "/state",
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "DBUS_SYSTEM_BUS_ADDRESS=disabled:",
    };
    const std::vector<std::string> arguments = {
        "pulseaudio",           "-n",
        "--daemonize=no",       "--exit-idle-time=-1",
        "--use-pid-file=no",    "--log-target=stderr",
        "--log-level=info",     "-F",
        folder_ + "/server.pa",
    };
    if (!server_.Start(arguments, environment, OutputTo::File("/dev/null"), OutputTo::Capture(), why)) return false;
    if (!WaitForSocket()) {
        why = "the test sound server did not answer on " + socket_ + "; its log:\n" + Log();
        Stop();
        return false;
    }
    setenv("PULSE_SERVER", ServerString().c_str(), 1);
    return true;
}

bool PulseTestServer::WaitForSocket() {
    // The server says so once it has run its script, whose last module is
    // the socket. Ten seconds is far beyond a normal start.
    const bool started = server_.WaitForOutput(
        [](const CapturedOutput& captured) {
            return captured.errors.find("Daemon startup complete.") != std::string::npos;
        },
        std::chrono::seconds(10));
    return started && SocketAnswers(socket_);
}

void PulseTestServer::Kill() { server_.Stop(SIGKILL, std::chrono::seconds(5)); }

void PulseTestServer::Stop() { server_.Stop(SIGTERM, std::chrono::seconds(5)); }

std::string PulseTestServer::Log() const { return server_.Captured().errors; }

std::vector<std::string> PulseTestServer::ClientEnvironment() const { return {"PULSE_SERVER=" + ServerString()}; }

}  // namespace tunavox::test
