// `tunavox play` on the desktop's session bus as an MPRIS 2 player, so that
// the panel, the lock screen and the media keys control it. The main task
// owns the bus connection: its poll loop waits on the bus's descriptor
// (Watch) and runs what arrived (Process); the methods called carry out
// commands through the same CommandSender as keys and JSON lines. It stands
// in front of the report the person sees, passing every call on, and tells
// the bus what changed (PropertiesChanged, Seeked) after each.
#pragma once

#include "tools/tunavox/CommandSender.h"
#include "tools/tunavox/DiscText.h"
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/Terminal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_message;

namespace tunavox::tool {

// What the bus last heard of the player's properties that announce changes.
struct MprisState {
    std::string status;
    unsigned track = 0;   // the disc's number of the current track; 0 for none
    unsigned titles = 0;  // how many times the titles were replaced
    double volume = 0;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canSeek = false;
    bool operator==(const MprisState&) const = default;
};

class MprisPlayer : public PlayReport {
public:
    // Connects to the session bus and takes the player's name; null, after
    // one line on standard error, when there is no session bus to join.
    static std::unique_ptr<MprisPlayer> Open(PlayReport& shown, const PlaySession& session, DiscText text);
    ~MprisPlayer() override;
    MprisPlayer(const MprisPlayer&) = delete;
    MprisPlayer& operator=(const MprisPlayer&) = delete;

    // Method calls carry out commands through `sender` from now on.
    void Connect(CommandSender& sender) { sender_ = &sender; }
    // Has the terminal's next wait watch the bus; returns how long that
    // wait may be, no longer than `longest` nor than the bus allows.
    int Watch(Terminal& terminal, int longest);
    // Answers every message that has arrived.
    void Process();
    // The name taken on the bus.
    const std::string& Name() const { return name_; }

    void Begin(const PlaySession& session, const std::string& source) override;
    void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
              std::chrono::steady_clock::time_point now) override;
    void End(const PlaySession& session) override;
    void Suspend(const PlaySession& session) override;
    void Titles(const PlaySession& session, DiscText text, bool found) override;
    void Answer(const std::string& command, const std::optional<std::string>& error) override;

    // Called by the bus's method and property handlers.
    int AppendProperty(const char* name, sd_bus_message* reply) const;
    void Carry(const PlayerCommand& command);
    void SeekBy(std::int64_t microseconds);
    void SetPosition(const std::string& trackId, std::int64_t microseconds);
    void SetVolume(double volume);

private:
    MprisPlayer(PlayReport& shown, const PlaySession& session, DiscText text, sd_bus* bus);
    bool Publish();
    MprisState StateNow() const;
    void AnnounceChanges();
    void AnnounceSeek(const std::vector<PlayEvent>& events);
    void MoveInTrack(std::int64_t frame);
    int AppendMetadata(sd_bus_message* reply) const;
    std::int64_t PositionMicroseconds() const;
    std::int64_t LengthMicroseconds() const;
    std::string TrackId() const;
    void Drop(int error);

    PlayReport& shown_;
    const PlaySession& session_;
    DiscText text_;
    sd_bus* bus_;  // owned: closed and released by the destructor alone
    CommandSender* sender_ = nullptr;
    std::string name_;
    MprisState announced_;
    unsigned titles_ = 0;
    unsigned lastTrack_ = 0;
    std::uint32_t lastPosition_ = 0;
};

}  // namespace tunavox::tool
