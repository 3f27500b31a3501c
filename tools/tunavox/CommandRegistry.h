// The subcommands of the tunavox tool. Each command file registers itself
// with a static CommandRegistration, so adding a command touches one file.
#pragma once

#include <CLI/App.hpp>

#include <functional>
#include <string_view>
#include <vector>

namespace tunavox::tool {

// What a command does once its options are parsed; returns the exit status.
using CommandRun = std::function<int()>;

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for the list of commands
    std::string_view example;  // a command line and what it does, for --help
    // Adds the command's options to its parser and returns what runs it with them.
    std::function<CommandRun(CLI::App& parser)> define;
};

const std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

}  // namespace tunavox::tool
