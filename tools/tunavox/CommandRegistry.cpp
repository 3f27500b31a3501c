/*
 * Collects commands in one list, kept sorted by name as each registration inserts its own.
 */
#include "tools/tunavox/CommandRegistry.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

// A static inside the function is made on first use, so registrations in other files may run in
// any order during start-up.
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace

const std::vector<Command>& Commands() { return Registry(); }

CommandRegistration::CommandRegistration(Command command) {
    auto& commands = Registry();
    auto position = std::lower_bound(commands.begin(), commands.end(), command.name,
                                     [](const Command& c, std::string_view name) { return c.name < name; });
    commands.insert(position, std::move(command));
}

}  // namespace tunavox::tool
