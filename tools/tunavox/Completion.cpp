/*
 * Answers a completion request in two steps. The words before the last are replayed against the
 * command parsers to learn the command, an option still waiting for its value, and the image or
 * drive named. That state then selects one source of candidates, and those that begin with the
 * typed word are printed. Nothing is parsed or run as a real command line, so an unfinished line
 * is no error.
 */
#include "tools/tunavox/Completion.h"

#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/Playback.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

namespace tunavox::tool {
namespace {

// What the words before the one being typed say.
struct Line {
    CLI::App* command = nullptr;      // the command, once named
    CLI::Option* awaiting = nullptr;  // the option whose value is being typed
    DriveSelection selection;         // the disc the line names
};

// For "--image=a" this takes the 5 characters after the dashes. Without '=' the count is huge and
// substr stops at the word's end.
std::string NameOf(const std::string& word) { return word.substr(2, word.find('=') - 2); }

// The option a word names: the command's, or before the command any
// command's, as options may stand before it.
CLI::Option* OptionNamed(CLI::App& app, CLI::App* command, const std::string& word) {
    if (!word.starts_with("--")) return nullptr;
    // An empty filter makes CLI11 return all subcommands; the call without an argument would give
    // just those already parsed, and here none are.
    const std::vector<CLI::App*> parsers = command ? std::vector<CLI::App*>{command} : app.get_subcommands({});
    for (CLI::App* parser : parsers) {
        for (CLI::Option* option : parser->get_options()) {
            if (option->nonpositional() && option->check_lname(NameOf(word))) return option;
        }
    }
    return nullptr;
}

// Accepts null, so that the result of a failed lookup can be passed straight in. A flag expects no
// items and gives false.
bool TakesValue(const CLI::Option* option) { return option && option->get_items_expected_min() > 0; }

CLI::App* CommandNamed(CLI::App& app, const std::string& word) {
    for (CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == word) return command;
    }
    return nullptr;
}

void NoteValue(Line& line, const CLI::Option& option, const std::string& value) {
    if (option.check_lname("image")) line.selection.image = value;
    if (option.check_lname("drive")) line.selection.drive = value;
}

// Replays the words in order. In "--drive /dev/sr0 play" the first word sets `awaiting`, the
// second is stored as the drive and clears it, and the third is looked up as the command. An
// option still awaiting at the end is the one whose value is being typed.
Line ReadLine(CLI::App& app, const std::vector<std::string>& before) {
    Line line;
    for (const std::string& word : before) {
        // Must come first: the word after such an option is its value even if it looks like an
        // option or a command.
        if (line.awaiting) {
            NoteValue(line, *line.awaiting, word);
            line.awaiting = nullptr;
        } else if (CLI::Option* option = OptionNamed(app, line.command, word); TakesValue(option)) {
            if (word.find('=') == std::string::npos) {
                line.awaiting = option;
            } else {
                NoteValue(line, *option, word.substr(word.find('=') + 1));
            }
        } else if (!line.command) {
            // An unknown word or a flag leaves this null, so a later word can still name the
            // command.
            line.command = CommandNamed(app, word);
        }
    }
    return line;
}

std::vector<std::string> CommandNames(CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::vector<std::string> OptionNames(CLI::App& parser) {
    std::vector<std::string> names;
    for (const CLI::Option* option : parser.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

bool HasPositional(CLI::App& command) {
    const auto positional = command.get_options([](const CLI::Option* option) { return !option->nonpositional(); });
    return !positional.empty();
}

// The disc's own numbers of its audio tracks, read through the library.
std::vector<std::string> AudioTrackNumbers(const DriveSelection& selection) {
    std::vector<std::string> numbers;
    // Without a disc named on the line no drive is opened just to complete a word.
    if (selection.image.empty() && selection.drive.empty()) return numbers;
    // The status is not passed on: when the layout cannot be read, the list stays empty and the
    // shell offers nothing.
    WithDrive(selection, [&numbers](const LibraryDoor& library, const OpenedDrive& drive) {
        LibraryPlayerControl control(library, drive.Request());
        DiscLayout disc;
        if (ReadLayout(control, drive, disc) != 0) return int(kExitFailure);
        for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
            // `track` is a position counted from 1, hence the - 1 for the array; what is offered
            // is the number the disc itself gives that track.
            if (!disc.toc.DataTrack[track - 1]) numbers.push_back(std::to_string(disc.Number(track)));
        }
        return int(kExitOk);
    });
    return numbers;
}

// Whether every check the option makes lets the value through.
bool Accepts(CLI::Option& option, const std::string& value) {
    // CLI11 gives no count of an option's checks, so the index runs up until get_validator throws.
    // A check returns an empty string when it passes. An option without checks therefore accepts
    // any value.
    for (int index = 0;; ++index) {
        try {
            if (!(*option.get_validator(index))(value).empty()) return false;
        } catch (const CLI::OptionNotFound&) {
            return true;
        }
    }
}

// Needed beside Accepts, which would let every word of the description through for an option that
// has no checks.
bool HasChecks(CLI::Option& option) {
    try {
        option.get_validator(0);
        return true;
    } catch (const CLI::OptionNotFound&) {
        return false;
    }
}

std::vector<std::string> LowercaseWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never be stored.
    for (const char c : text + ' ') {
        // A hyphen counts only inside a word, so "a-b" stays whole while a leading dash is
        // dropped. Capitals separate words: "N|max" gives just "max".
        if (std::islower(static_cast<unsigned char>(c)) || (!word.empty() && c == '-')) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The paths that begin as the type name does, its placeholder left out
// ("/dev/srN": /dev/sr0 ...).
std::vector<std::string> PathsLike(const std::string& type) {
    std::string prefix = type;
    while (!prefix.empty() && std::isupper(static_cast<unsigned char>(prefix.back()))) prefix.pop_back();
    // For "/dev/srN" the prefix is now "/dev/sr": the directory "/dev" is listed, and entries are
    // compared with the whole prefix.
    const std::filesystem::path pattern(prefix);
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(pattern.parent_path(), error)) {
        if (entry.path().string().starts_with(prefix)) paths.push_back(entry.path().string());
    }
    return paths;
}

// An option's values: a file name when its type says FILE; paths when its
// type is a path; else the alternatives its type names ("N|max"), and the
// words of its description that its own checks accept, each alone or as the
// start of "word:ARGUMENT" ("auto", "alsa:").
std::vector<std::string> ValuesOf(CLI::Option& option) {
    // CLI11 appends the descriptions of an option's checks to its type name after a colon; only
    // the part before it is wanted.
    const std::string type = option.get_type_name().substr(0, option.get_type_name().find(':'));
    if (type.starts_with("FILE")) {
        const auto dot = type.find('.');
        // "FILE.wav" becomes ":files wav", and a plain "FILE" becomes ":files".
        return {":files" + (dot == std::string::npos ? std::string() : " " + type.substr(dot + 1))};
    }
    if (type.starts_with("/")) return PathsLike(type);
    // A set, because the type and the description may name the same word; it also sorts the
    // candidates.
    std::set<std::string> values;
    for (const std::string& word : LowercaseWords(type)) values.insert(word);
    if (HasChecks(option)) {
        for (const std::string& word : LowercaseWords(option.get_description())) {
            if (Accepts(option, word)) values.insert(word);
            // The "x" stands in for an argument: if "alsa:x" passes the checks, "alsa:" is offered
            // for the user to go on typing.
            if (Accepts(option, word + ":x")) values.insert(word + ":");
        }
    }
    return {values.begin(), values.end()};
}

// The order of the tests matters: a value being awaited comes before a leading dash, and a
// command's own options before the parser's.
std::vector<std::string> Candidates(CLI::App& app, const Line& line, const std::string& typed) {
    if (line.awaiting) return ValuesOf(*line.awaiting);
    if (typed.starts_with("-")) return OptionNames(line.command ? *line.command : app);
    if (!line.command) return CommandNames(app);
    if (HasPositional(*line.command)) return AudioTrackNumbers(line.selection);
    return {};
}

}  // namespace

int PrintCompletions(CLI::App& app, const std::vector<std::string>& words) {
    const std::string typed = words.empty() ? std::string() : words.back();
    // Stepping back from the end of an empty vector would be undefined, hence the 0.
    const std::vector<std::string> before(words.begin(), words.end() - (words.empty() ? 0 : 1));
    for (const std::string& candidate : Candidates(app, ReadLine(app, before), typed)) {
        // The ":files" line is an instruction to the shell, so it is let through although it does
        // not begin with the typed word.
        if (candidate.starts_with(typed) || candidate.starts_with(":files")) std::printf("%s\n", candidate.c_str());
    }
    return kExitOk;
}

}  // namespace tunavox::tool
