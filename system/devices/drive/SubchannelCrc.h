// The CRC of a Q sub-channel frame and of a CD-Text pack: CRC-16 with the
// polynomial x^16 + x^12 + x^5 + 1, initial value 0, most significant bit
// first, stored inverted ("123456789" gives 0xCE3C).
#pragma once

#include <cstdint>
#include <span>

namespace drive {

inline std::uint16_t SubchannelCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : bytes) {
        crc ^= std::uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return std::uint16_t(~crc);
}

}  // namespace drive
