// The Volume of a Player is written by callers and read by the player
// process without a lock. Its first two bytes (RightVolume, LeftVolume) are
// read as one 16-bit value, so a chunk never mixes an old and a new pair.
#pragma once

#include "player/Player.h"
#include "player/convert/ConvertPlayerChunk.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

inline std::atomic_ref<std::uint16_t> ChannelVolumeWord(Player* player) {
    return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(&player->Volume));
}

// Byte 0 is RightVolume (the second sample of each pair), byte 1 LeftVolume
// (the first), whatever the host's byte order.
inline ChannelVolumes LoadChannelVolumes(Player* player) {
    const auto bytes =
        std::bit_cast<std::array<std::uint8_t, 2>>(ChannelVolumeWord(player).load(std::memory_order_relaxed));
    return ChannelVolumes{.left = bytes[1], .right = bytes[0]};
}

inline void StoreChannelVolumes(Player* player, std::uint8_t right, std::uint8_t left) {
    ChannelVolumeWord(player).store(std::bit_cast<std::uint16_t>(std::array<std::uint8_t, 2>{right, left}),
                                    std::memory_order_relaxed);
}
