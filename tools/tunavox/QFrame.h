// The Q sub-channel frame a drive reads beside every sector: 12 bytes, the
// CONTROL and ADR nibbles, nine bytes of content and a CRC. Reading the
// catalog number (ADR 2) and the ISRC (ADR 3) from it, and the frame from
// the 96 interleaved P-W bytes of a raw sub-channel read. Pure functions;
// the reads themselves are in DiscCodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tunavox::tool {

using QFrame = std::array<std::uint8_t, 12>;

inline constexpr std::size_t kRawSubChannelBytes = 96;

// Whether the frame's last two bytes hold the CRC of the first ten (CRC-16,
// x^16 + x^12 + x^5 + 1), which a disc stores inverted.
bool QFrameIntact(const QFrame& frame);

unsigned QAdr(const QFrame& frame);

// The Q bits (bit 6 of every byte) of a raw P-W read, gathered MSB first.
QFrame QFrameOfRaw(std::span<const std::uint8_t, kRawSubChannelBytes> raw);

// A catalog number: 13 decimal digits, not all zero (a disc without one may
// carry zeros).
bool IsCatalogNumber(std::string_view text);
// An ISRC: 5 letters or digits (country, owner), 7 digits (year, serial),
// not all zero.
bool IsIsrc(std::string_view text);

// The catalog number of an intact ADR 2 frame; none for any other frame,
// a digit that is not decimal, or a catalog of zeros.
std::optional<std::string> CatalogOfFrame(const QFrame& frame);

// The ISRC of an intact ADR 3 frame; none for any other frame, a character
// code outside 0-9 and A-Z, a digit that is not decimal, or zeros.
std::optional<std::string> IsrcOfFrame(const QFrame& frame);

}  // namespace tunavox::tool
