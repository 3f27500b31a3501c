// A disc image made by tunavox-mkdisc, with the MusicBrainz disc ID the
// tool reads from it: what the lookup suites ask their server about.
#pragma once

#include "ToolPaths.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace tunavox::tool {

struct DiscWithId {
    std::string cue;
    std::string discId;
};

// Makes disc.cue in the folder from tunavox-mkdisc's options and tracks.
inline DiscWithId MakeDiscWithId(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    DiscWithId disc{(folder / "disc.cue").string(), {}};
    std::vector<std::string> command{kMkdiscPath, disc.cue};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ToolResult made = RunProgram(command);
    EXPECT_EQ(made.status, 0) << made.err;
    disc.discId = nlohmann::json::parse(RunTool({"toc", "--image", disc.cue, "--json"}).out)["discIds"]["musicBrainz"];
    return disc;
}

}  // namespace tunavox::tool
