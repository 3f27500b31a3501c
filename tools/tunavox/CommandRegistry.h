// The subcommands of the tunavox tool. Each command file registers itself
// with a static CommandRegistration, so adding a command touches one file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tunavox::tool {

// The arguments after the command name.
using Arguments = std::vector<std::string>;

struct Command {
    std::string_view name;
    std::string_view usage;     // e.g. "toc [--image FILE | --drive /dev/srN] [--json]"
    std::string_view summary;   // one line for the help text
    std::function<int(const Arguments&)> run;   // returns the exit status
};

const std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

}  // namespace tunavox::tool
