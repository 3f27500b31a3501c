// A drive's READ TOC format 5 reply (CD-Text), asked for as programs do:
// four bytes first for the length, then the whole reply.
#pragma once

#include "system/devices/drive/MmcCommands.h"
#include "system/devices/drive/MmcDrive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace drivetest {

inline std::vector<std::uint8_t> ReadTocFormat5(drive::MmcDrive& drive, std::size_t allocation) {
    const std::vector<std::uint8_t> cdb{
        drive::mmc::kReadToc,     0, drive::mmc::kTocFormatCdText, 0, 0, 0, 0, std::uint8_t(allocation >> 8),
        std::uint8_t(allocation), 0};
    std::vector<std::uint8_t> reply(allocation);
    const drive::ScsiResult result = drive.Execute(cdb, reply);
    EXPECT_EQ(result.status, 0);
    reply.resize(result.actual);
    return reply;
}

// The whole reply; the header alone when the drive's first answer is short.
inline std::vector<std::uint8_t> ReadCdTextReply(drive::MmcDrive& drive) {
    const std::vector<std::uint8_t> header = ReadTocFormat5(drive, 4);
    EXPECT_EQ(header.size(), 4u);
    if (header.size() < 4) return header;
    return ReadTocFormat5(drive, (std::size_t(header[0]) << 8 | header[1]) + 2);
}

}  // namespace drivetest
