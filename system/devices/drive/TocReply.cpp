/*
 * Turns a disc's track list into TOC reply bytes. Both builders put their descriptors behind the
 * space for the header and write the header once the length is settled. The disc must have at
 * least one track, since its first or last track is read without a check.
 */
#include "system/devices/drive/TocReply.h"

#include "system/devices/drive/MmcCommands.h"

#include <cstring>

namespace drive {
namespace {

// A real drive reports the lead-out with the CONTROL of the last track.
void StoreDescriptor(std::uint8_t* at, std::uint8_t number, std::uint8_t control, std::uint32_t lba, AddressForm form) {
    mmc::TocTrackDescriptor descriptor{};
    descriptor.adrControl = std::uint8_t(mmc::kAdrCurrentPosition | (control & 0x0F));
    descriptor.trackNumber = number;
    if (form == AddressForm::Lba) {
        mmc::StoreBigEndian32(descriptor.address, lba);
    } else {
        const std::uint32_t frames = lba + kMsfLbaOffset;
        // With frames at 4650 this gives 4650 / 4500 = 1 minute, 62 % 60 = 2 seconds and 0 frames.
        // address[0] stays zero.
        descriptor.address[1] = std::uint8_t(frames / (60 * kFramesPerSecond));
        descriptor.address[2] = std::uint8_t(frames / kFramesPerSecond % 60);
        descriptor.address[3] = std::uint8_t(frames % kFramesPerSecond);
    }
    std::memcpy(at, &descriptor, sizeof descriptor);
}

void StoreHeader(std::uint8_t* at, std::size_t length, std::uint8_t first, std::uint8_t last) {
    mmc::TocHeader header{};
    // The length field leaves out its own two bytes: three tracks and the lead-out make 4 + 4 * 8
    // = 36 bytes, stored as 34.
    mmc::StoreBigEndian16(header.dataLength, std::uint16_t(length - 2));
    header.firstTrack = first;
    header.lastTrack = last;
    std::memcpy(at, &header, sizeof header);
}

}  // namespace

std::size_t BuildTrackToc(const DiscImage& disc, std::uint8_t startingTrack, AddressForm form,
                          std::span<std::uint8_t, kLargestTocReply> reply) {
    const auto& tracks = disc.Tracks();
    const std::uint8_t last = tracks.back().number;
    // Without the exception, a request for the lead-out alone would be refused whenever 0xAA lies
    // above the last track number.
    if (startingTrack > last && startingTrack != mmc::kLeadOutTrack) return 0;
    std::size_t length = sizeof(mmc::TocHeader);
    for (const Track& track : tracks) {
        if (startingTrack == mmc::kLeadOutTrack || track.number < startingTrack) continue;
        StoreDescriptor(&reply[length], track.number, track.control, track.Start(), form);
        length += sizeof(mmc::TocTrackDescriptor);
    }
    StoreDescriptor(&reply[length], mmc::kLeadOutTrack, tracks.back().control, disc.LeadOut(), form);
    length += sizeof(mmc::TocTrackDescriptor);
    // The header names the disc's whole track range, even when startingTrack left some descriptors
    // out.
    StoreHeader(reply.data(), length, tracks.front().number, last);
    return length;
}

std::size_t BuildSessionToc(const DiscImage& disc, AddressForm form, std::span<std::uint8_t, kLargestTocReply> reply) {
    const Track& first = disc.Tracks().front();
    const std::size_t length = sizeof(mmc::TocHeader) + sizeof(mmc::TocTrackDescriptor);
    StoreDescriptor(&reply[sizeof(mmc::TocHeader)], first.number, first.control, first.Start(), form);
    // Both numbers are session numbers here; the track TOC keeps track numbers in the same two
    // bytes.
    StoreHeader(reply.data(), length, 1, 1);
    return length;
}

}  // namespace drive
