/*
 * Turns bytes from standard input into checked player commands. LineSplitter gathers the bytes
 * into lines, and ParseJsonCommand takes one line through three stages: its JSON form, its command
 * name, and the fields that kind needs. The first stage that fails ends the parse with an error
 * text instead of a command.
 */
#include "tools/tunavox/PlayerCommand.h"

#include "tools/tunavox/PlayPlan.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace tunavox::tool {
namespace {

// Read in both directions: KindNamed goes from name to kind, CommandName from kind to name. A kind
// without an entry here cannot be sent as JSON, and its name comes out empty.
constexpr std::array kNames{
    std::pair{CommandKind::Pause, "pause"},   std::pair{CommandKind::Resume, "resume"},
    std::pair{CommandKind::Toggle, "toggle"}, std::pair{CommandKind::Stop, "stop"},
    std::pair{CommandKind::Next, "next"},     std::pair{CommandKind::Previous, "previous"},
    std::pair{CommandKind::Jump, "jump"},     std::pair{CommandKind::Seek, "seek"},
    std::pair{CommandKind::Volume, "volume"}, std::pair{CommandKind::Balance, "balance"},
    std::pair{CommandKind::Quit, "quit"},
};

// Spelled out separately from kNames, so a new command has to be added to both for the error
// messages to list it.
constexpr const char* kKnown = "pause, resume, toggle, stop, next, previous, jump, seek, volume, balance or quit";

std::optional<CommandKind> KindNamed(const std::string& name) {
    for (const auto& [kind, known] : kNames) {
        if (name == known) return kind;
    }
    return std::nullopt;
}

// An integer field within [low, high]; an error names the field and the range.
std::variant<int, std::string> IntegerField(const nlohmann::json& object, const char* field, int low, int high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    // The presence check has to come first: operator[] on a const JSON object requires that the
    // key exists.
    if (!object.contains(field)) return std::string("needs \"") + field + "\", a whole number from " + range;
    const nlohmann::json& value = object[field];
    // A number written with a fraction, such as 10.0, is not an integer to the JSON library and is
    // refused. The range is compared as long long before the value is narrowed to int.
    if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high)
        return std::string("\"") + field + "\" must be a whole number from " + range + ", not " + value.dump();
    return value.get<int>();
}

// Fills the fields the command's kind needs; an error says which is wrong.
std::optional<std::string> ReadFields(const nlohmann::json& object, PlayerCommand& command) {
    auto take = [&](const char* field, int low, int high, int& into) -> std::optional<std::string> {
        auto value = IntegerField(object, field, low, high);
        if (auto* error = std::get_if<std::string>(&value)) return *error;
        into = std::get<int>(value);
        return std::nullopt;
    };
    switch (command.kind) {
    case CommandKind::Jump: return take("seconds", -360000, 360000, command.seconds);
    case CommandKind::Balance: return take("step", -16, 16, command.step);
    case CommandKind::Volume: {
        // A step takes precedence: when it is present, "left" and "right" are not looked at.
        if (object.contains("step")) return take("step", -255, 255, command.step);
        // The levels wait in locals until both have passed, so the command never carries just one.
        // With "left" 200 and no "right", the answer is that "right" is needed, and command.left
        // stays unset.
        int left = 0;
        int right = 0;
        if (auto error = take("left", 0, 255, left)) return *error + " (or \"step\" to change the level)";
        if (auto error = take("right", 0, 255, right)) return *error;
        command.left = left;
        command.right = right;
        return std::nullopt;
    }
    case CommandKind::Seek: {
        // The type is checked before get<std::string>, which throws on a value of another type.
        if (!object.contains("address") || !object["address"].is_string())
            return std::string("needs \"address\", an MSF address such as \"01:02:00\"");
        const auto address = ParseMsf(object["address"].get<std::string>());
        if (const auto* error = std::get_if<std::string>(&address)) return *error;
        command.address = std::get<std::uint32_t>(address);
        return std::nullopt;
    }
    // The remaining kinds take no fields, and extra ones in the object are ignored.
    default: return std::nullopt;
    }
}

}  // namespace

const char* CommandName(CommandKind kind) {
    for (const auto& [known, name] : kNames) {
        if (known == kind) return name;
    }
    return "";
}

ParsedCommand ParseJsonCommand(std::string_view line) {
    // The false argument turns exceptions off, so a syntax error gives a discarded value, tested
    // next. Valid JSON that is not an object, such as [1], is refused there too.
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return {"", "not a JSON object; send one per line, such as {\"command\":\"pause\"}"};
    if (!object.contains("command") || !object["command"].is_string())
        return {"", std::string("no \"command\" string; name one of ") + kKnown};
    const std::string name = object["command"].get<std::string>();
    const auto kind = KindNamed(name);
    if (!kind) return {name, "unknown command '" + name + "'; the commands are " + kKnown};
    PlayerCommand command{.kind = *kind};
    if (auto error = ReadFields(object, command)) return {name, *error};
    return {name, command};
}

std::vector<std::string> LineSplitter::Add(std::string_view bytes) {
    // A line may arrive in pieces: "ab" and then "c\r\nde" returns "abc" and keeps "de" until its
    // newline comes.
    partial_.append(bytes);
    std::vector<std::string> lines;
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        // The carriage return goes before the blank test, which skips only spaces and tabs;
        // otherwise an empty line ending in "\r\n" would be passed on as a command.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tunavox::tool
