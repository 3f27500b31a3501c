// tunavox: plays audio CDs and disc images through tunavox.library, and
// inspects drives. Each subcommand lives in a file of its own; this file
// parses the command line and says what was meant when something is
// mistyped.
#include "tools/common/LibrarySession.h"
#include "tools/tunavox/ClosestName.h"
#include "tools/tunavox/CommandRegistry.h"
#include "tools/tunavox/Completion.h"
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
std::optional<std::string> UnknownOption(const CLI::App& parser, const std::vector<std::string>& arguments) {
    const std::vector<std::string> known = OptionNames(parser);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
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
        std::fprintf(stderr, "tunavox: unknown option '%s', and no command given\n", typed.c_str());
    } else {
        std::fprintf(stderr, "tunavox: unknown command '%s'%s\n", typed.c_str(),
                     DidYouMean(ClosestName(typed, CommandNames())).c_str());
    }
    std::fprintf(stderr, "'tunavox --help' lists the commands\n");
    return kExitUsage;
}

// Whether an option of any command takes a value, so that the word after it
// is that value and not a command.
bool TakesValue(const CLI::App& app, const std::string& argument) {
    if (!argument.starts_with("--") || argument.find('=') != std::string::npos) return false;
    for (const CLI::App* command : app.get_subcommands({})) {
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_items_expected_min() > 0 && option->check_lname(argument.substr(2))) return true;
        }
    }
    return false;
}

// Options may stand before the command as well as after it: the command
// moves to the front, so that each option reaches the command it belongs to.
std::vector<std::string> CommandFirst(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::vector<std::string> commands = CommandNames();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") break;
        if (TakesValue(app, arguments[i])) {
            ++i;
            continue;
        }
        if (std::find(commands.begin(), commands.end(), arguments[i]) == commands.end()) continue;
        std::rotate(arguments.begin(), arguments.begin() + std::ptrdiff_t(i),
                    arguments.begin() + std::ptrdiff_t(i) + 1);
        break;
    }
    return arguments;
}

int ReportParseError(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App* parser = &app;
    for (const CLI::App* command : app.get_subcommands()) parser = command;
    const std::string where = parser == &app ? "tunavox" : "tunavox " + parser->get_name();
    std::fprintf(stderr, "%s: %s\n'%s --help' lists its options with an example\n", where.c_str(), error.what(),
                 where.c_str());
    return kExitUsage;
}

// The tool's version and the library build it carries, as the library
// names itself.
std::string VersionText() {
    LibrarySession library;
    const char* id = library.IdString();
    std::string text = std::string("tunavox ") + TUNAVOX_VERSION + "\n" + (id ? id : "tunavox.library (not loaded)");
    while (text.ends_with('\n') || text.ends_with('\r')) text.pop_back();
    return text + ", the " + TUNAVOX_BUILD_TITLE + " build";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays audio CDs and disc images through tunavox.library, and inspects CD drives.", "tunavox"};
    app.allow_extras();
    app.set_version_flag("--version", VersionText, "print the tool's version and the library build it carries");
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
    if (argc > 1 && argv[1] == kCompleteArgument) return PrintCompletions(app, {argv + 2, argv + argc});
    const std::vector<std::string> arguments = CommandFirst(app, argc, argv);
    if (!arguments.empty()) {
        for (const auto& [parser, run] : runs) {
            if (parser->get_name() != arguments.front()) continue;
            if (const auto unknown = UnknownOption(*parser, arguments)) return ReportExtras(*parser, *unknown);
        }
    }
    try {
        // CLI11 takes a vector of arguments last first.
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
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
