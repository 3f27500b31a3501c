// CDGetVolume and CDSetVolume read and write the player's Volume directly,
// without a message, under the shared hold so the player cannot go.
#include "api/Api.h"
#include "api/PlayerAccess.h"
#include "player/PlayerRegistry.h"
#include "player/PlayerVolume.h"

#include <array>
#include <bit>

namespace api {
namespace {

// What a drive without a player reports, and what a new player starts with.
constexpr tunavox::VolumeRecord kDefaultVolume{.RightVolume = 255, .LeftVolume = 255, .Volume2 = 0, .Volume3 = 0};

// The channel pair in one read, as the player process reads it; bytes 2
// and 3 are written only when the player is made.
tunavox::VolumeRecord LoadVolume(Player* player) {
    const auto channels =
        std::bit_cast<std::array<UBYTE, 2>>(ChannelVolumeWord(player).load(std::memory_order_relaxed));
    return {.RightVolume = channels[0],
            .LeftVolume = channels[1],
            .Volume2 = player->Volume.Volume2,
            .Volume3 = player->Volume.Volume3};
}

}  // namespace

LONG CDGetVolume(const ApiCall& call, tunavox::VolumeRecord* record, IOStdReq* request) {
    SharedHold hold(call.base);
    Player* player = FindPlayer(call.base, request);
    *record = player ? LoadVolume(player) : kDefaultVolume;
    return tunavox::kResultOk;
}

// Bytes 0 and 1 go in together, in one 16-bit write; bytes 2 and 3 are
// neither read nor written.
LONG CDSetVolume(const ApiCall& call, tunavox::VolumeRecord* record, IOStdReq* request) {
    SharedHold hold(call.base);
    Player* player = FindPlayer(call.base, request);
    if (!player) return tunavox::kResultOpenFail;
    StoreChannelVolumes(player, record->RightVolume, record->LeftVolume);
    return tunavox::kResultOk;
}

}  // namespace api
