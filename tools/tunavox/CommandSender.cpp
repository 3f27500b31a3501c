/*
 * Passes keys, JSON lines and single commands to the session one at a time, and shows the outcome
 * of each before the next. After each it compares the session's count of sent commands with the
 * last one seen, to tell the status task when something was really sent.
 */
#include "tools/tunavox/CommandSender.h"

#include "tools/tunavox/KeyDecoder.h"

#include <chrono>

namespace tunavox::tool {

void CommandSender::Keys(std::string_view typed) {
    for (Key key : DecodeKeys(typed)) Handle(key);
}

void CommandSender::Lines(std::string_view input) {
    for (const std::string& line : lines_.Add(input)) {
        const ParsedCommand parsed = ParseJsonCommand(line);
        const auto* command = std::get_if<PlayerCommand>(&parsed.command);
        // The variant holds either a command or a text; the text is then itself the answer, and
        // the session is not touched.
        report_.Answer(parsed.name, command ? session_.Carry(*command) : std::get<std::string>(parsed.command));
        ShowWhatItDid();
    }
}

void CommandSender::Handle(Key key) {
    session_.Handle(key);
    ShowWhatItDid();
}

std::optional<std::string> CommandSender::Carry(const PlayerCommand& command) {
    auto refusal = session_.Carry(command);
    ShowWhatItDid();
    return refusal;
}

std::vector<PlayEvent> CommandSender::Follow() {
    std::vector<PlayEvent> events;
    if (!status_) {
        events = session_.Poll();
    } else if (const auto snapshot = status_->Take()) {
        events = session_.Apply(*snapshot);
    } else {
        // With no new snapshot there may still be events waiting from earlier calls.
        events = session_.TakeEvents();
    }
    Sent();  // the session may have played the next run
    return events;
}

void CommandSender::ShowWhatItDid() {
    Sent();
    report_.Show(session_, session_.TakeEvents(), std::chrono::steady_clock::now());
}

void CommandSender::Sent() {
    if (status_ && session_.CommandsSent() != sent_) status_->CommandDone();
    sent_ = session_.CommandsSent();
}

}  // namespace tunavox::tool
