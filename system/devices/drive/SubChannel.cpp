/*
 * Builds the 12-byte Q frame for an address on a disc image and spreads such a frame over 96 raw
 * bytes. QFrameAt finds the track, then tries the catalog frame, the ISRC frame and last the
 * position frame that fills all other places. SealQFrame has to come last, since its CRC covers
 * bytes 0-9. Nothing is kept between calls, so a frame depends only on disc and address.
 */
#include "system/devices/drive/SubChannel.h"

#include "system/devices/drive/SubchannelCrc.h"

#include <cctype>
#include <string_view>

namespace drive {
namespace {

constexpr std::uint8_t kAdrPosition = 1;
constexpr std::uint8_t kAdrCatalog = 2;
constexpr std::uint8_t kAdrIsrc = 3;
// Where in every 100 frames the catalog and ISRC frames take a position
// frame's place.
constexpr std::uint32_t kCodePeriod = 100;
// The two places must differ, or the catalog, tested first, would crowd out the ISRC.
constexpr std::uint32_t kCatalogPlace = 10;
constexpr std::uint32_t kIsrcPlace = 60;

// Two digits fit, so value must be below 100: 42 becomes 0x42.
std::uint8_t Bcd(std::uint32_t value) { return std::uint8_t(((value / 10) << 4) | (value % 10)); }

// M, S, F of a count of frames, in BCD.
void StoreTime(std::uint8_t* at, std::uint32_t frames) {
    at[0] = Bcd(frames / (60 * kFramesPerSecond));
    at[1] = Bcd(frames / kFramesPerSecond % 60);
    at[2] = Bcd(frames % kFramesPerSecond);
}

std::uint8_t AbsoluteFrame(std::uint32_t lba) { return Bcd((lba + kMsfLbaOffset) % kFramesPerSecond); }

// Decimal digits packed two to a byte, high nibble first, from `at` on.
void StoreDigits(std::uint8_t* at, std::string_view digits) {
    for (std::size_t n = 0; n < digits.size(); ++n) {
        const auto nibble = std::uint8_t(digits[n] - '0');
        // The nibbles are ORed in, so the target bytes must start as zero. An odd count leaves the
        // last low nibble 0: seven digits fill three bytes and the high half of a fourth.
        at[n / 2] |= n % 2 == 0 ? std::uint8_t(nibble << 4) : nibble;
    }
}

QFrameBytes CatalogFrame(std::uint8_t control, const std::string& catalog, std::uint32_t lba) {
    QFrameBytes frame{};
    frame[0] = std::uint8_t(control << 4 | kAdrCatalog);
    StoreDigits(&frame[1], catalog);
    frame[9] = AbsoluteFrame(lba);
    return frame;
}

// Five 6-bit characters (ASCII less 0x30) in bytes 1-4, then 7 digits.
QFrameBytes IsrcFrame(std::uint8_t control, const std::string& isrc, std::uint32_t lba) {
    QFrameBytes frame{};
    frame[0] = std::uint8_t(control << 4 | kAdrIsrc);
    std::uint32_t packed = 0;
    for (std::size_t n = 0; n < 5; ++n) {
        const auto code = std::uint32_t(std::toupper(static_cast<unsigned char>(isrc[n])) - 0x30) & 0x3F;
        // The shifts run 26, 20, 14, 8, 2, so the lowest two bits of byte 4 stay 0. 'A' is packed
        // as 0x41 - 0x30 = 0x11.
        packed |= code << (26 - 6 * n);
    }
    for (std::size_t n = 0; n < 4; ++n) frame[1 + n] = std::uint8_t(packed >> (24 - 8 * n));
    StoreDigits(&frame[5], std::string_view(isrc).substr(5));
    frame[9] = AbsoluteFrame(lba);
    return frame;
}

QFrameBytes PositionFrame(const Track& track, std::uint32_t lba) {
    std::uint8_t index = 0;
    for (const TrackIndex& mark : track.indices) {
        // The last mark at or before lba wins, which relies on the indices being in rising order
        // of address. Ahead of the first mark the index stays 0.
        if (mark.lba <= lba) index = mark.number;
    }
    const std::uint32_t start = track.Start();
    QFrameBytes frame{};
    frame[0] = std::uint8_t(track.control << 4 | kAdrPosition);
    frame[1] = Bcd(track.number);
    frame[2] = Bcd(index);
    // Subtracting the smaller value keeps the unsigned result from wrapping: ten frames before the
    // start gives 10, the start itself 0.
    StoreTime(&frame[3], lba >= start ? lba - start : start - lba);
    StoreTime(&frame[7], lba + kMsfLbaOffset);
    return frame;
}

}  // namespace

QFrameBytes SealQFrame(QFrameBytes frame) {
    const std::uint16_t crc = SubchannelCrc(std::span(frame).first(10));
    frame[10] = std::uint8_t(crc >> 8);
    frame[11] = std::uint8_t(crc);
    return frame;
}

// The hidden audio before track 1's first index counts as its pregap.
QFrameBytes QFrameAt(const DiscImage& disc, std::uint32_t lba) {
    const Track* at = disc.TrackAt(lba);
    // front() needs a disc with at least one track.
    const Track& track = at != nullptr ? *at : disc.Tracks().front();
    if (!disc.Catalog().empty() && lba % kCodePeriod == kCatalogPlace) {
        return SealQFrame(CatalogFrame(track.control, disc.Catalog(), lba));
    }
    if (track.IsAudio() && !track.isrc.empty() && lba >= track.Start() && lba % kCodePeriod == kIsrcPlace) {
        return SealQFrame(IsrcFrame(track.control, track.isrc, lba));
    }
    return SealQFrame(PositionFrame(track, lba));
}

void InterleaveQ(const QFrameBytes& q, std::span<std::uint8_t, kRawSubChannelBytes> raw) {
    constexpr std::uint8_t kP = 0x80;
    constexpr std::uint8_t kQ = 0x40;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Byte i takes bit i of the frame, counted from the top: i = 9 tests q[1] & 0x40.
        const bool bit = (q[i / 8] & (0x80 >> (i % 8))) != 0;
        raw[i] = std::uint8_t(kP | (i & 0x3F) | (bit ? kQ : 0));
    }
}

}  // namespace drive
