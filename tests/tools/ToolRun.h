// Runs the tunavox tool (or another program) as a person would from a shell
// and keeps its exit status and both outputs.
#pragma once

#include "ToolPaths.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <filesystem>

namespace tunavox::tool {

// Runs a program to its end with both outputs sent to files, then hands back its status and their
// text. RunTool puts the tool's path in front of the arguments and passes the command to
// RunProgram, which reads both files before its ScratchFolder leaves scope and deletes them. The
// status stays -1 when the program could not be started.
struct ToolResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A folder of its own for one test's files, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp writes the unique name over the X's in place, so the pattern must be a mutable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-tool-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // With an error code, remove_all reports a failure there and does not throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline ToolResult RunProgram(const std::vector<std::string>& command) {
    ScratchFolder outputs;
    const std::string out = (outputs.Path() / "out").string();
    const std::string err = (outputs.Path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input meets the end of file at once and cannot wait on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> arguments;
    // The pointers lead into the strings of `command`, which must stay unchanged until the spawn.
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ToolResult result;
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A program ended by signal 9 gives 137, as in a shell.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadWhole(out);
    result.err = ReadWhole(err);
    return result;
}

inline ToolResult RunTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kToolPath);
    return RunProgram(arguments);
}

inline std::string Disc(const std::string& name) {
    const char* folder = std::getenv("TUNAVOX_DISCS_DIR");
    return std::string(folder ? folder : kDiscsDefault) + "/" + name;
}

}  // namespace tunavox::tool
