// tunavox: plays audio CDs and disc images through tunavox.library, and
// inspects drives. Each subcommand lives in a file of its own; this file
// parses the command line and says what was meant when something is
// mistyped.
#include "tools/tunavox/ClosestName.h"
#include "tools/tunavox/CommandRegistry.h"
#include "tools/tunavox/ExitStatus.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace tunavox::tool;

std::vector<std::string> OptionNames(const CLI::App& parser) {
    std::vector<std::string> names{"--help"};
    for (const CLI::Option* option : parser.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const Command& command : Commands()) names.emplace_back(command.name);
    return names;
}

std::string DidYouMean(const std::string& closest) {
    return closest.empty() ? std::string() : "; did you mean '" + closest + "'?";
}

// Arguments the parser did not take: an unknown option names the closest
// one, a stray value says so.
int ReportExtras(const CLI::App& parser, const std::string& extra) {
    const std::string where = "tunavox " + parser.get_name();
    if (extra.starts_with("-")) {
        const std::string typed = extra.substr(0, extra.find('='));
        std::fprintf(stderr, "%s: unknown option '%s'%s\n", where.c_str(), typed.c_str(),
                     DidYouMean(ClosestName(typed, OptionNames(parser))).c_str());
    } else {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n", where.c_str(), extra.c_str());
    }
    std::fprintf(stderr, "'%s --help' lists its options with an example\n", where.c_str());
    return kExitUsage;
}

// The first option the command does not know, looked for before parsing, so
// that a mistyped option is named instead of its value being taken for
// another argument.
std::optional<std::string> UnknownOption(const CLI::App& parser, int argc, char** argv) {
    const std::vector<std::string> known = OptionNames(parser);
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") break;
        if (!argument.starts_with("--") && argument != "-" && argument.starts_with("-") && argument != "-h") {
            return argument;
        }
        if (!argument.starts_with("--")) continue;
        const std::string name = argument.substr(0, argument.find('='));
        if (std::find(known.begin(), known.end(), name) == known.end()) return argument;
    }
    return std::nullopt;
}

int ReportUnknownCommand(const std::string& typed) {
    if (typed.starts_with("-")) {
        std::fprintf(stderr, "tunavox: unknown option '%s'; options follow a command\n", typed.c_str());
    } else {
        std::fprintf(stderr, "tunavox: unknown command '%s'%s\n", typed.c_str(),
                     DidYouMean(ClosestName(typed, CommandNames())).c_str());
    }
    std::fprintf(stderr, "'tunavox --help' lists the commands\n");
    return kExitUsage;
}

int ReportParseError(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App* parser = &app;
    for (const CLI::App* command : app.get_subcommands()) parser = command;
    const std::string where = parser == &app ? "tunavox" : "tunavox " + parser->get_name();
    std::fprintf(stderr, "%s: %s\n'%s --help' lists its options with an example\n", where.c_str(), error.what(),
                 where.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays audio CDs and disc images through tunavox.library, and inspects CD drives.", "tunavox"};
    app.allow_extras();
    app.footer(
        "Run 'tunavox COMMAND --help' for a command's options and an example.\n"
        "Example:\n  tunavox play --image disc.cue       play every audio track of a disc image");
    std::map<const CLI::App*, CommandRun> runs;
    for (const Command& command : Commands()) {
        CLI::App* parser = app.add_subcommand(std::string(command.name), std::string(command.summary));
        parser->allow_extras();
        parser->footer("Example:\n  " + std::string(command.example));
        runs[parser] = command.define(*parser);
    }
    if (argc > 1) {
        for (const auto& [parser, run] : runs) {
            if (parser->get_name() != argv[1]) continue;
            if (const auto unknown = UnknownOption(*parser, argc, argv)) return ReportExtras(*parser, *unknown);
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        return ReportParseError(app, error);
    }
    const auto chosen = app.get_subcommands();
    if (chosen.empty()) {
        if (!app.remaining().empty()) return ReportUnknownCommand(app.remaining().front());
        std::fputs(app.help().c_str(), stderr);
        return kExitUsage;
    }
    const CLI::App* parser = chosen.front();
    if (const auto extras = parser->remaining(); !extras.empty()) return ReportExtras(*parser, extras.front());
    return runs.at(parser)();
}
