// tunavox: plays audio CDs and disc images through tunavox.library, and
// inspects drives. Each subcommand lives in a file of its own.
#include "tools/tunavox/CommandRegistry.h"

#include <cstdio>
#include <string_view>

namespace {

void PrintHelp(std::FILE* stream) {
    std::fprintf(stream, "usage: tunavox COMMAND [OPTIONS]\n\ncommands:\n");
    for (const auto& command : tunavox::tool::Commands()) {
        std::fprintf(stream, "  %.*s\n      %.*s\n", int(command.usage.size()), command.usage.data(),
                     int(command.summary.size()), command.summary.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "help") {
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string_view name = argv[1];
    for (const auto& command : tunavox::tool::Commands()) {
        if (command.name == name) return command.run(tunavox::tool::Arguments(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tunavox: unknown command '%s'; 'tunavox help' lists the commands\n", argv[1]);
    return 2;
}
