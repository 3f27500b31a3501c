// Runs `tunavox play --json` as a script would: commands written to its
// standard input as the events it prints arrive, each event read back with
// a JSON parser. Waits only on the tool's own lines, never on the clock.
#pragma once

#include "ToolRun.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace tunavox::tool {

class ToolConversation {
public:
    explicit ToolConversation(std::vector<std::string> arguments) {
        std::signal(SIGPIPE, SIG_IGN);  // a tool that has ended makes a write fail, not the test
        arguments.insert(arguments.begin(), kToolPath);
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&child_, argv[0], &actions, nullptr, argv.data(), environ) != 0) child_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        toTool_ = input[1];
        fromTool_ = fdopen(output[0], "r");
    }
    ~ToolConversation() {
        CloseInput();
        if (fromTool_) std::fclose(fromTool_);
        if (child_ > 0) Finish();
    }
    ToolConversation(const ToolConversation&) = delete;
    ToolConversation& operator=(const ToolConversation&) = delete;

    void Send(const nlohmann::json& command) {
        const std::string line = command.dump() + "\n";
        (void)!write(toTool_, line.data(), line.size());
    }
    void SendRaw(const std::string& line) { (void)!write(toTool_, line.data(), line.size()); }
    void CloseInput() {
        if (toTool_ >= 0) close(toTool_);
        toTool_ = -1;
    }

    // The next line that `wanted` accepts, after keeping every line before
    // it; none once the tool's output ends.
    std::optional<nlohmann::json> WaitFor(const std::function<bool(const nlohmann::json&)>& wanted) {
        char* text = nullptr;
        std::size_t size = 0;
        std::optional<nlohmann::json> found;
        while (!found && fromTool_ && getline(&text, &size, fromTool_) > 0) {
            lines.push_back(nlohmann::json::parse(text));
            if (wanted(lines.back())) found = lines.back();
        }
        std::free(text);
        return found;
    }
    std::optional<nlohmann::json> WaitForEvent(const std::string& event) {
        return WaitFor([&](const nlohmann::json& line) { return line["event"] == event; });
    }

    // Reads to the end of the output; the tool's exit status.
    int Finish() {
        WaitFor([](const nlohmann::json&) { return false; });
        int status = 0;
        if (child_ > 0) waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<nlohmann::json> lines;  // every line the tool printed so far

private:
    pid_t child_ = -1;
    int toTool_ = -1;
    std::FILE* fromTool_ = nullptr;
};

}  // namespace tunavox::tool
