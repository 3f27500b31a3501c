// The records a program shares with the library, at the byte level, as a C
// and a C++ program see them.
#include "tunavox/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// C linkage lets this name resolve to the function compiled as C; an index without a case there
// returns 0.
extern "C" size_t tunavox_c_layout(int which);

namespace {

using namespace tunavox;

TEST(PublicRecords, CAndCxxSeeTheSameLayout) {
    // The position in this list is the case number passed to the C function. The last entry is a
    // result code, not a size: -5 plus 100 gives 95, which keeps the value positive as a size_t.
    const std::array<std::size_t, 9> expected{502, 102, 58, 31, 24, 20, 4, 1, 95};
    for (int i = 0; i < int(expected.size()); ++i) EXPECT_EQ(tunavox_c_layout(i), expected[std::size_t(i)]) << i;
}

// Copying with memcpy exposes the stored bytes whatever the record's alignment, but needs a
// trivially copyable Record.
template <typename Record> std::array<std::uint8_t, sizeof(Record)> BytesOf(const Record& record) {
    std::array<std::uint8_t, sizeof(Record)> bytes;
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// A 32-bit value as the host stores it: most significant byte first on the
// big-endian PowerPC, last on x86.
std::array<std::uint8_t, 4> HostOrder(std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                      std::uint8_t(value)};
    // The shifts above give big-endian order, so only a little-endian host reverses it: 0x01020304
    // becomes 4, 3, 2, 1.
    if constexpr (std::endian::native == std::endian::little) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

TEST(PublicRecords, TocRecordBytes) {
    TocRecord toc{};
    toc.TrackCount = 2;
    toc.DataTrack[1] = 1;
    toc.StartLBA[1] = 0x01020304;
    const auto bytes = BytesOf(toc);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[3], 1);
    const auto start = HostOrder(0x01020304);
    // StartLBA begins at offset 102 and its entries take 4 bytes, so entry 1 starts at 102 + 4 =
    // 106.
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin() + 106));
}

TEST(PublicRecords, TitleTimeAndVolumeBytes) {
    TitleTimeRecord times{};
    // Four different bytes, so a wrong byte order cannot pass unnoticed.
    times.TrackRemaining = 0xA0B0C0D0;
    times.DiscLength = 75;
    const auto bytes = BytesOf(times);
    const auto remaining = HostOrder(0xA0B0C0D0);
    const auto length = HostOrder(75);
    EXPECT_TRUE(std::equal(remaining.begin(), remaining.end(), bytes.begin() + 4));
    EXPECT_TRUE(std::equal(length.begin(), length.end(), bytes.begin() + 20));

    const VolumeRecord volume{.RightVolume = 10, .LeftVolume = 20, .Volume2 = 0, .Volume3 = 0};
    EXPECT_EQ(BytesOf(volume), (std::array<std::uint8_t, 4>{10, 20, 0, 0}));
}

TEST(PublicRecords, DriveInfoRecordBytes) {
    DriveInfoRecord info{};
    info.Removable = 1;
    std::memcpy(info.Vendor, "VENDOR  ", 8);
    const auto bytes = BytesOf(info);
    // Removable is a 16-bit field at offset 2, so its 1 lands in byte 3 on big-endian hosts and
    // byte 2 on little-endian ones.
    const std::array<std::uint8_t, 2> one =
        std::endian::native == std::endian::big ? std::array<std::uint8_t, 2>{0, 1} : std::array<std::uint8_t, 2>{1, 0};
    EXPECT_EQ(bytes[2], one[0]);
    EXPECT_EQ(bytes[3], one[1]);
    EXPECT_EQ(bytes[5], 'V');
    // The eight characters fill bytes 5 to 12; the copy brings no terminator, so this zero comes
    // from the record's initialization.
    EXPECT_EQ(bytes[13], 0);
}

}  // namespace
