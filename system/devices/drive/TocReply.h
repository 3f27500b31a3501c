// READ TOC replies built from a disc: format 0 (the track descriptors and
// the lead-out) and format 1 (the single session), in LBA or MSF form.
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <cstdint>
#include <span>

namespace drive {

enum class AddressForm { Lba, Msf };

inline constexpr std::size_t kLargestTocReply = 4 + 8 * (kMaxTracks + 1);

// Descriptors of the tracks numbered startingTrack or higher (0: all) and of
// the lead-out (0xAA: the lead-out alone). Returns the reply's length, or 0
// when the starting track lies past the last track.
std::size_t BuildTrackToc(const DiscImage& disc, std::uint8_t startingTrack, AddressForm form,
                          std::span<std::uint8_t, kLargestTocReply> reply);

// One session whose first track is the disc's first track.
std::size_t BuildSessionToc(const DiscImage& disc, AddressForm form, std::span<std::uint8_t, kLargestTocReply> reply);

}  // namespace drive
