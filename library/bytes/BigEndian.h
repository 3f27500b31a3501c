// Loads and stores of big-endian fields, as SCSI commands and replies carry
// them, byte by byte so that they read the same on any host. Shared by the
// drive queries and the player's read commands.
#pragma once

#include <cstdint>

inline std::uint16_t LoadBigEndian16(const std::uint8_t* bytes) { return std::uint16_t((bytes[0] << 8) | bytes[1]); }

inline std::uint32_t LoadBigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

inline void StoreBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = std::uint8_t(value >> 24);
    bytes[1] = std::uint8_t(value >> 16);
    bytes[2] = std::uint8_t(value >> 8);
    bytes[3] = std::uint8_t(value);
}
