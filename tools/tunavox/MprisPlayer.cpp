/*
 * Offers the player on the desktop's session bus as an MPRIS media player, while passing the
 * reports it receives on to the PlayReport it wraps. Open connects and publishes; after that Watch
 * tells the event loop what to wait for, and Process runs the vtable callbacks for calls that came
 * in. Requests become PlayerCommands for sender_, while answers and signals are read from the
 * session. A change is signalled when the current state differs from the one last announced.
 * Losing the connection sets bus_ to null, and the reports go on without it.
 */
#include "tools/tunavox/MprisPlayer.h"

#include "tools/tunavox/SdBusLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unistd.h>

namespace tunavox::tool {
namespace {

constexpr const char* kName = "org.mpris.MediaPlayer2.tunavox";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr std::int64_t kMicroseconds = 1000000;
// A track restarted or moved back by more than this is a jump to clients
// that extrapolate the position.
constexpr std::uint32_t kBackwardsFrames = kFramesPerSecond;

// Loaded by Open before any table or call needs it.
const SdBusLibrary& Bus() { return *SdBus(); }

// Publish registers both tables with the MprisPlayer itself as user data, which is what makes this
// cast valid in their callbacks.
MprisPlayer& PlayerOf(void* self) { return *static_cast<MprisPlayer*>(self); }

// The one getter for both tables; AppendProperty picks the value by the property's name. A
// negative result becomes an error reply.
int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                sd_bus_error*) {
    return PlayerOf(self).AppendProperty(property, reply);
}

// Only passes the request on as a command. sd-bus answers the caller itself, and clients hear of
// the new level from AnnounceChanges once the session shows it.
int SetVolumeProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self,
                      sd_bus_error*) {
    double volume = 0;
    if (const int result = Bus().messageRead(value, "d", &volume); result < 0) return result;
    PlayerOf(self).SetVolume(volume);
    return 1;
}

// The methods without arguments, each one command of the tool's command set.
int PlainCommand(sd_bus_message* call, void* self, sd_bus_error*) {
    // The names must match the methods registered with this handler: one missing here would be
    // answered as a success and do nothing. Only PlayPause toggles; Play and Pause each ask for a
    // definite state.
    constexpr std::pair<std::string_view, CommandKind> kCommands[] = {
        {"Next", CommandKind::Next},        {"Previous", CommandKind::Previous}, {"Pause", CommandKind::Pause},
        {"PlayPause", CommandKind::Toggle}, {"Stop", CommandKind::Stop},         {"Play", CommandKind::Resume},
        {"Quit", CommandKind::Quit},
    };
    const std::string_view member = Bus().messageGetMember(call);
    for (const auto& [name, kind] : kCommands) {
        if (member == name) PlayerOf(self).Carry({.kind = kind});
    }
    return Bus().replyMethodReturn(call, nullptr);
}

int Raise(sd_bus_message* call, void*, sd_bus_error*) { return Bus().replyMethodReturn(call, nullptr); }

int OpenUri(sd_bus_message*, void*, sd_bus_error* error) {
    // Setting the error also yields a negative result, which sd-bus sends back as the error reply.
    return Bus().errorSet(error, SD_BUS_ERROR_NOT_SUPPORTED, "tunavox plays the disc in the drive, not URIs");
}

int Seek(sd_bus_message* call, void* self, sd_bus_error*) {
    // In microseconds and signed: a negative offset goes back.
    std::int64_t offset = 0;
    if (const int result = Bus().messageRead(call, "x", &offset); result < 0) return result;
    PlayerOf(self).SeekBy(offset);
    return Bus().replyMethodReturn(call, nullptr);
}

int SetPosition(sd_bus_message* call, void* self, sd_bus_error*) {
    // Points into the message, which keeps ownership; the call below copies it into a std::string.
    const char* trackId = nullptr;
    std::int64_t position = 0;
    if (const int result = Bus().messageRead(call, "ox", &trackId, &position); result < 0) return result;
    PlayerOf(self).SetPosition(trackId, position);
    return Bus().replyMethodReturn(call, nullptr);
}

constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;
constexpr auto kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// The 0 after each getter is an offset sd-bus adds to the user data, so it must stay 0 for
// PlayerOf to get the object. The type strings must agree with what AppendProperty appends for the
// same name.
const sd_bus_vtable kRootTable[] = {
    SdBusVtableStart(),
    SD_BUS_PROPERTY("Identity", "s", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("DesktopEntry", "s", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("CanQuit", "b", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", GetProperty, 0, kConst),
    SD_BUS_METHOD("Raise", "", "", Raise, 0),
    SD_BUS_METHOD("Quit", "", "", PlainCommand, 0),
    SD_BUS_VTABLE_END,
};

// A property marked kChanges has to be named by AnnounceChanges when its value changes, or clients
// keep a stale one. Position carries no flag because it moves all the time: clients extrapolate
// it, and Seeked corrects them after a jump.
const sd_bus_vtable kPlayerTable[] = {
    SdBusVtableStart(),
    SD_BUS_PROPERTY("PlaybackStatus", "s", GetProperty, 0, kChanges),
    SD_BUS_PROPERTY("Rate", "d", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("MinimumRate", "d", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", GetProperty, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", GetProperty, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", GetProperty, SetVolumeProperty, 0, kChanges),
    SD_BUS_PROPERTY("Position", "x", GetProperty, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", GetProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanGoPrevious", "b", GetProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanPlay", "b", GetProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanPause", "b", GetProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanSeek", "b", GetProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanControl", "b", GetProperty, 0, kConst),
    SD_BUS_METHOD("Next", "", "", PlainCommand, 0),
    SD_BUS_METHOD("Previous", "", "", PlainCommand, 0),
    SD_BUS_METHOD("Pause", "", "", PlainCommand, 0),
    SD_BUS_METHOD("PlayPause", "", "", PlainCommand, 0),
    SD_BUS_METHOD("Stop", "", "", PlainCommand, 0),
    SD_BUS_METHOD("Play", "", "", PlainCommand, 0),
    SD_BUS_METHOD("Seek", "x", "", Seek, 0),
    SD_BUS_METHOD("SetPosition", "ox", "", SetPosition, 0),
    SD_BUS_METHOD("OpenUri", "s", "", OpenUri, 0),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_VTABLE_END,
};

// Rounds to the nearest microsecond: at 75 frames a second, 2 frames give (2000000 + 37) / 75 =
// 26667. The product is formed in 64 bits because 32 would overflow after a few thousand frames.
std::int64_t MicrosecondsOfFrames(std::uint32_t frames) {
    return (std::int64_t(frames) * kMicroseconds + kFramesPerSecond / 2) / kFramesPerSecond;
}

// Truncates towards zero, so an offset shorter than a frame moves nothing in either direction: at
// 75 frames a second, -10000 gives -750000 / 1000000 = 0.
std::int64_t FramesOfMicroseconds(std::int64_t microseconds) { return microseconds * kFramesPerSecond / kMicroseconds; }

const char* StatusName(PlayState state) {
    switch (state) {
    case PlayState::Playing: return "Playing";
    case PlayState::Paused: return "Paused";
    // MPRIS knows three states only, so a finished session, like others that neither play nor
    // pause, is Stopped.
    default: return "Stopped";
    }
}

// Whether the plan holds a track after `track`, for Next to go to.
bool HasNextTrack(const PlaySession& session, unsigned track) {
    // Tracks outside the plan are skipped: with 2 and 5 planned, track 2 has a next one and track
    // 5 has none. Track 0, no current track, starts the search at 1.
    for (unsigned t = track + 1; t <= session.Disc().toc.TrackCount; ++t) {
        if (session.Plan().RunOfTrack(t)) return true;
    }
    return false;
}

int AppendStrings(sd_bus_message* reply, const std::vector<std::string>& strings) {
    int result = Bus().messageOpenContainer(reply, 'a', "s");
    for (const std::string& text : strings) {
        // After a failure the remaining steps are skipped and the first error is returned; the
        // other Append functions work the same way. An empty list still yields a valid, empty
        // array.
        if (result >= 0) result = Bus().messageAppend(reply, "s", text.c_str());
    }
    return result < 0 ? result : Bus().messageCloseContainer(reply);
}

// One entry of a metadata map: the key, then the value in a variant of `type`.
template <typename... Value> int AppendEntry(sd_bus_message* reply, const char* key, const char* type, Value... value) {
    int result = Bus().messageOpenContainer(reply, 'e', "sv");
    if (result >= 0) result = Bus().messageAppend(reply, "s", key);
    if (result >= 0) result = Bus().messageOpenContainer(reply, 'v', type);
    // The value passes through C variadic arguments, so its type must be the one the letter reads:
    // std::int64_t for "x", int for "i", a C string for "s" and "o".
    if (result >= 0) result = Bus().messageAppend(reply, type, value...);
    if (result >= 0) result = Bus().messageCloseContainer(reply);
    return result < 0 ? result : Bus().messageCloseContainer(reply);
}

// Separate from AppendEntry because xesam:artist is a list, which needs a container of its own
// inside the variant. An unknown artist gives an empty list, not a list with an empty name.
int AppendArtists(sd_bus_message* reply, const std::string& artist) {
    int result = Bus().messageOpenContainer(reply, 'e', "sv");
    if (result >= 0) result = Bus().messageAppend(reply, "s", "xesam:artist");
    if (result >= 0) result = Bus().messageOpenContainer(reply, 'v', "as");
    if (result >= 0) result = AppendStrings(reply, artist.empty() ? std::vector<std::string>{} : std::vector{artist});
    if (result >= 0) result = Bus().messageCloseContainer(reply);
    return result < 0 ? result : Bus().messageCloseContainer(reply);
}

}  // namespace

// Null means there are no media controls, after a message on stderr saying why. The library has to
// be loaded first, since Bus() dereferences it unchecked.
std::unique_ptr<MprisPlayer> MprisPlayer::Open(PlayReport& shown, const PlaySession& session, DiscText text) {
    if (!SdBus()) {
        std::fprintf(stderr,
                     "tunavox play: %s could not be loaded, so no desktop media controls; install libsystemd0\n",
                     kSdBusSoname);
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (const int result = Bus().openUser(&bus); result < 0) {
        std::fprintf(stderr, "tunavox play: no session bus (%s), so no desktop media controls\n",
                     std::strerror(-result));
        return nullptr;
    }
    std::unique_ptr<MprisPlayer> player(new MprisPlayer(shown, session, std::move(text), bus));
    // Destroying the player on this path also closes the connection it took over.
    if (!player->Publish()) return nullptr;
    return player;
}

MprisPlayer::MprisPlayer(PlayReport& shown, const PlaySession& session, DiscText text, sd_bus* bus)
    : shown_(shown), session_(session), text_(std::move(text)), bus_(bus) {
    // Taken as already announced, so the first signal carries only what changes from here on. It
    // reads session_, which the initializer list has set by now.
    announced_ = StateNow();
}

// Sends what is still queued before closing. After Drop the pointer is null, which sd-bus accepts
// here.
MprisPlayer::~MprisPlayer() { Bus().flushCloseUnref(bus_); }

// Offers both interfaces and takes the player's name: the plain one, or
// one with this process's ID when another player holds it.
bool MprisPlayer::Publish() {
    // Both interfaces are in place before the name is requested, so a client that sees the name
    // appear finds them there. The bus keeps `this`, so the object must stay at its address while
    // connected.
    int result = Bus().addObjectVtable(bus_, nullptr, kPath, kRoot, kRootTable, this);
    if (result >= 0) result = Bus().addObjectVtable(bus_, nullptr, kPath, kPlayer, kPlayerTable, this);
    name_ = kName;
    // With no flags the request neither queues nor replaces the owner: a name held by another
    // process fails with -EEXIST.
    if (result >= 0) result = Bus().requestName(bus_, name_.c_str(), 0);
    if (result == -EEXIST) {
        name_ += ".instance" + std::to_string(getpid());
        result = Bus().requestName(bus_, name_.c_str(), 0);
    }
    if (result >= 0) return true;
    std::fprintf(stderr, "tunavox play: the session bus refused the media controls (%s)\n", std::strerror(-result));
    return false;
}

// Adds the bus to what the terminal waits for and returns how many milliseconds to wait, at most
// `longest`, which must not be negative. Call it before each wait, as the events and the deadline
// change with the connection's state.
int MprisPlayer::Watch(Terminal& terminal, int longest) {
    if (!bus_) return longest;
    terminal.Watch(Bus().getFd(bus_), short(Bus().getEvents(bus_)));
    std::uint64_t until = 0;
    // The deadline is an absolute CLOCK_MONOTONIC time in microseconds, hence the clock read
    // below; UINT64_MAX means there is none.
    if (Bus().getTimeout(bus_, &until) < 0 || until == UINT64_MAX) return longest;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t left = std::int64_t(until) - (std::int64_t(now.tv_sec) * kMicroseconds + now.tv_nsec / 1000);
    // Rounds up so that the wait does not end just short of the deadline: 1500 microseconds left
    // give 2 ms. A deadline already past gives 0.
    return int(std::clamp<std::int64_t>((left + 999) / 1000, 0, longest));
}

void MprisPlayer::Process() {
    // Starts positive so that without a connection the loop is skipped and Drop is not called.
    int result = 1;
    // Repeats until nothing is left to handle: messages already read into memory would not make
    // the descriptor readable again. The vtable callbacks run inside this call.
    while (bus_ && (result = Bus().process(bus_, nullptr)) > 0) {}
    if (result < 0) Drop(result);
}

// The connection failed: the player plays on without it.
void MprisPlayer::Drop(int error) {
    std::fprintf(stderr, "tunavox play: lost the session bus (%s); the desktop media controls are gone\n",
                 std::strerror(-error));
    // Returns null, which turns off Watch, Process and the signals from here on.
    bus_ = Bus().flushCloseUnref(bus_);
}

void MprisPlayer::Begin(const PlaySession& session, const std::string& source) { shown_.Begin(session, source); }

void MprisPlayer::Show(const PlaySession& session, const std::vector<PlayEvent>& events,
                       std::chrono::steady_clock::time_point now) {
    shown_.Show(session, events, now);
    AnnounceChanges();
    // Comes after the changes, so that clients know the new track's metadata before they get a
    // position in it.
    AnnounceSeek(events);
}

void MprisPlayer::End(const PlaySession& session) {
    shown_.End(session);
    // A finished session is announced as Stopped, with the abilities to play, seek and change
    // tracks withdrawn.
    AnnounceChanges();
}

void MprisPlayer::Suspend(const PlaySession& session) { shown_.Suspend(session); }

void MprisPlayer::Titles(const PlaySession& session, DiscText text, bool found) {
    // Copied before the call below moves the text away.
    text_ = text;
    ++titles_;  // the metadata changes though the track does not
    shown_.Titles(session, std::move(text), found);
    AnnounceChanges();
}

void MprisPlayer::Answer(const std::string& command, const std::optional<std::string>& error) {
    shown_.Answer(command, error);
}

MprisState MprisPlayer::StateNow() const {
    const PlayerView& view = session_.View();
    const bool ended = view.state == PlayState::Finished;
    const bool holdsRange = view.state == PlayState::Playing || view.state == PlayState::Paused;
    // Volume is the louder channel's share of 255, so the balance does not show: 128 left and 64
    // right give about 0.5. canPlay stands for both CanPlay and CanPause.
    return {
        .status = StatusName(view.state),
        .track = view.track ? view.trackNumber : 0,
        .titles = titles_,
        .volume = std::max(view.volume.LeftVolume, view.volume.RightVolume) / 255.0,
        .canGoNext = !ended && HasNextTrack(session_, view.track),
        .canGoPrevious = !ended && view.track != 0,
        .canPlay = !ended,
        .canSeek = holdsRange,
    };
}

// One PropertiesChanged with every property that changed since the last.
void MprisPlayer::AnnounceChanges() {
    const MprisState now = StateNow();
    // Comparing whole states keeps repeated Show calls from sending signals when nothing changed.
    if (!bus_ || now == announced_) return;
    std::vector<const char*> names;
    if (now.status != announced_.status) names.push_back("PlaybackStatus");
    if (now.track != announced_.track || now.titles != announced_.titles) names.push_back("Metadata");
    if (now.volume != announced_.volume) names.push_back("Volume");
    if (now.canGoNext != announced_.canGoNext) names.push_back("CanGoNext");
    if (now.canGoPrevious != announced_.canGoPrevious) names.push_back("CanGoPrevious");
    if (now.canPlay != announced_.canPlay) names.insert(names.end(), {"CanPlay", "CanPause"});
    if (now.canSeek != announced_.canSeek) names.push_back("CanSeek");
    // The list must end in null. It holds names only: sd-bus fetches the values through
    // GetProperty while it builds the signal.
    names.push_back(nullptr);
    announced_ = now;
    Bus().emitPropertiesChangedStrv(bus_, kPath, kPlayer, const_cast<char**>(names.data()));
}

// Seeked after a jump, a seek, or a restart of the track, so that clients
// stop extrapolating from the old position.
void MprisPlayer::AnnounceSeek(const std::vector<PlayEvent>& events) {
    const PlayerView& view = session_.View();
    const bool jumped = std::any_of(events.begin(), events.end(),
                                    [](const PlayEvent& event) { return event.kind == EventKind::Jumped; });
    // Only within the same track, since a new track is announced through Metadata. With a margin
    // of 75 frames, going from 3000 to 2900 counts (2975 < 3000) and to 2950 does not. The margin
    // is added, not subtracted, because unsigned positions near 0 would wrap.
    const bool back = view.track == lastTrack_ && view.times.TrackPosition + kBackwardsFrames < lastPosition_;
    // Recorded even when no signal goes out, so that the next call compares with the latest
    // position.
    lastTrack_ = view.track;
    lastPosition_ = view.times.TrackPosition;
    if (bus_ && (jumped || back)) Bus().emitSignal(bus_, kPath, kPlayer, "Seeked", "x", PositionMicroseconds());
}

int MprisPlayer::AppendProperty(const char* name, sd_bus_message* reply) const {
    const std::string_view property = name;
    // Computed afresh, not taken from announced_, so a client's read sees the session as it is
    // now.
    const MprisState state = StateNow();
    if (property == "Identity" || property == "DesktopEntry") return Bus().messageAppend(reply, "s", "tunavox");
    if (property == "CanQuit" || property == "CanControl") return Bus().messageAppend(reply, "b", 1);
    if (property == "CanRaise" || property == "HasTrackList") return Bus().messageAppend(reply, "b", 0);
    if (property == "SupportedUriSchemes" || property == "SupportedMimeTypes") return AppendStrings(reply, {});
    if (property == "PlaybackStatus") return Bus().messageAppend(reply, "s", state.status.c_str());
    // Covers Rate, MinimumRate and MaximumRate: equal limits tell clients that the speed is fixed.
    if (property.ends_with("Rate")) return Bus().messageAppend(reply, "d", 1.0);
    if (property == "Metadata") return AppendMetadata(reply);
    if (property == "Volume") return Bus().messageAppend(reply, "d", state.volume);
    if (property == "Position") return Bus().messageAppend(reply, "x", PositionMicroseconds());
    // sd-bus reads a "b" as an int, hence the conversions here and below.
    if (property == "CanGoNext") return Bus().messageAppend(reply, "b", int(state.canGoNext));
    if (property == "CanGoPrevious") return Bus().messageAppend(reply, "b", int(state.canGoPrevious));
    if (property == "CanPlay" || property == "CanPause") return Bus().messageAppend(reply, "b", int(state.canPlay));
    if (property == "CanSeek") return Bus().messageAppend(reply, "b", int(state.canSeek));
    // Reached only by a name that a table lists and no test above handles.
    return -EINVAL;
}

// The current track as one MPRIS track: its ID, length and titles.
int MprisPlayer::AppendMetadata(sd_bus_message* reply) const {
    const PlayerView& view = session_.View();
    int result = Bus().messageOpenContainer(reply, 'a', "{sv}");
    if (result >= 0) result = AppendEntry(reply, "mpris:trackid", "o", TrackId().c_str());
    // Without a current track the map holds nothing but the NoTrack ID.
    if (view.track != 0) {
        const TrackText track = text_.Track(view.trackNumber);
        const std::string title = track.title.empty() ? "Track " + std::to_string(view.trackNumber) : track.title;
        // The track's performer wins over the album's artist. Both are named strings that outlive
        // the reference, so nothing is copied.
        const std::string& artist = track.performer.empty() ? text_.artist : track.performer;
        if (result >= 0) result = AppendEntry(reply, "mpris:length", "x", LengthMicroseconds());
        if (result >= 0) result = AppendEntry(reply, "xesam:title", "s", title.c_str());
        if (result >= 0) result = AppendArtists(reply, artist);
        if (result >= 0) result = AppendEntry(reply, "xesam:album", "s", text_.album.c_str());
        if (result >= 0) result = AppendEntry(reply, "xesam:trackNumber", "i", int(view.trackNumber));
    }
    return result < 0 ? result : Bus().messageCloseContainer(reply);
}

// Published in the metadata and compared in SetPosition, so both have to take it from here.
std::string MprisPlayer::TrackId() const {
    const PlayerView& view = session_.View();
    return view.track ? "/org/tunavox/track/" + std::to_string(view.trackNumber) : kNoTrack;
}

std::int64_t MprisPlayer::PositionMicroseconds() const {
    return MicrosecondsOfFrames(session_.View().times.TrackPosition);
}

std::int64_t MprisPlayer::LengthMicroseconds() const { return MicrosecondsOfFrames(session_.View().times.TrackLength); }

void MprisPlayer::Carry(const PlayerCommand& command) {
    // Without a sender the command is dropped.
    if (sender_) sender_->Carry(command);
}

// A move relative to the position in the track.
void MprisPlayer::SeekBy(std::int64_t microseconds) {
    // Signed, because the target may lie before the track's start: at frame 150, going back 5
    // seconds (375 frames) gives -225, which MoveInTrack turns into the start.
    MoveInTrack(std::int64_t(session_.View().times.TrackPosition) + FramesOfMicroseconds(microseconds));
}

// An absolute position in the current track; a request for another track
// (sent before the track changed) or outside this one is ignored.
void MprisPlayer::SetPosition(const std::string& trackId, std::int64_t microseconds) {
    if (trackId != TrackId() || microseconds < 0 || microseconds > LengthMicroseconds()) return;
    MoveInTrack(FramesOfMicroseconds(microseconds));
}

// Plays from a frame of the current track: before its start from its
// start, past its end from the next track.
void MprisPlayer::MoveInTrack(std::int64_t frame) {
    const PlayerView& view = session_.View();
    if (view.track == 0) return;
    if (frame >= std::int64_t(view.times.TrackLength)) return Carry({.kind = CommandKind::Next});
    // view.track counts the disc's entries from 1, so it indexes the table less one; trackNumber
    // is the number shown to clients.
    const std::uint32_t trackStart = session_.Disc().toc.StartLBA[view.track - 1];
    // The command takes a disc address, not a position in the track: frame 750 of a track starting
    // at 15000 gives 15750.
    Carry({.kind = CommandKind::Seek, .address = trackStart + std::uint32_t(std::max<std::int64_t>(frame, 0))});
}

// One level for both channels.
void MprisPlayer::SetVolume(double volume) {
    // Out-of-range requests are clamped, then scaled and rounded: 0.5 gives 127.5, so 128, and 1.5
    // gives 255. Both channels get this level, which evens out any balance set before.
    const int level = int(std::lround(std::clamp(volume, 0.0, 1.0) * 255));
    Carry({.kind = CommandKind::Volume, .left = level, .right = level});
}

}  // namespace tunavox::tool
