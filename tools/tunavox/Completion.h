// What the shell's completion offers for the word being typed, answered by
// the tool from its own command parsers, so that completion follows the
// commands and options as they change. The bash completion script calls
// `tunavox __complete WORD...` with the words after `tunavox`, the last one
// being the word typed so far.
#pragma once

#include <CLI/App.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tunavox::tool {

// The hidden first argument that asks for completions instead of a command.
inline constexpr std::string_view kCompleteArgument = "__complete";

// Prints the candidates for the last of `words`, one a line: command names,
// option names, the audio track numbers of the disc or image the line names,
// an option's values. When a file name is wanted it prints one line,
// ":files" followed by the extension the file takes, if the option names one
// ("FILE.wav"), and the shell completes the file name itself.
int PrintCompletions(CLI::App& app, const std::vector<std::string>& words);

}  // namespace tunavox::tool
