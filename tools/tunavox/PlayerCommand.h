// The commands a person or a script gives the player, with one meaning
// wherever they come from: keys on a terminal, JSON lines on standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunavox::tool {

enum class CommandKind { Pause, Resume, Toggle, Stop, Next, Previous, Jump, Seek, Volume, Balance, Quit };
const char* CommandName(CommandKind kind);

struct PlayerCommand {
    CommandKind kind = CommandKind::Toggle;
    int seconds = 0;            // Jump: seconds forward (negative: back), within the chosen tracks
    std::uint32_t address = 0;  // Seek: the disc frame (LBA) to play from
    // Volume: either both levels (0-255), or a step of the level that keeps the balance.
    std::optional<int> left;
    std::optional<int> right;
    int step = 0;  // Volume: level step; Balance: steps to the right (negative: left)
};

// A JSON command line, e.g. {"command":"jump","seconds":-10}; or what is
// wrong with it, in words a script's author can act on.
struct ParsedCommand {
    std::string name;  // the "command" as sent, for the answer; empty when there was none
    std::variant<PlayerCommand, std::string> command;
};
ParsedCommand ParseJsonCommand(std::string_view line);

// Splits what arrives on standard input into whole lines; keeps a partial
// last line for the next read.
class LineSplitter {
public:
    std::vector<std::string> Add(std::string_view bytes);

private:
    std::string partial_;
};

}  // namespace tunavox::tool
