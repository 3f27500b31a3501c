// Byte order of samples: the disc stores 16-bit samples least significant
// byte first; the audio device takes them in the host's order. These helpers
// read disc order and write host order on either kind of host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::int16_t LoadLittle16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
}

inline void StoreHost16(std::uint8_t* bytes, std::int16_t value) { std::memcpy(bytes, &value, sizeof value); }

inline std::uint32_t LoadLittle32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline void StoreHost32(std::uint8_t* bytes, std::uint32_t value) { std::memcpy(bytes, &value, sizeof value); }
