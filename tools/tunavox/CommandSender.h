// Sends the commands typed as keys or sent as JSON lines, at once, from the
// main task; tells the status task when the player was moved, so that a
// snapshot taken before is not shown.
#pragma once

#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/PlaySession.h"
#include "tools/tunavox/PlayerCommand.h"
#include "tools/tunavox/StatusTask.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunavox::tool {

class CommandSender {
public:
    // Without a status task (it could not open its drive request) the
    // session polls the player itself.
    CommandSender(PlaySession& session, PlayReport& report, StatusTask* status)
        : session_(session), report_(report), status_(status), sent_(session.CommandsSent()) {}

    // Carries out the keys in what was typed, each shown before the next.
    void Keys(std::string_view typed);
    // Carries out the whole JSON lines in what arrived; each is answered,
    // and what it did shown, before the next.
    void Lines(std::string_view input);
    void Handle(Key key);
    // Carries out a command from elsewhere (the desktop's media controls);
    // says why when it could not.
    std::optional<std::string> Carry(const PlayerCommand& command);
    // What happened since the last look, with the newest snapshot of the player.
    std::vector<PlayEvent> Follow();

private:
    void ShowWhatItDid();
    void Sent();

    PlaySession& session_;
    PlayReport& report_;
    StatusTask* status_;
    LineSplitter lines_;
    std::uint64_t sent_;
};

}  // namespace tunavox::tool
