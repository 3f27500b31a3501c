// Reads that may be carried out in pieces: READ CD, READ(10) and READ(12),
// whose blocks are all of one size that the command tells. A piece is the
// same command aimed at fewer blocks, with its data at the matching offset
// of the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace drive {

struct SplittableRead {
    std::uint32_t firstBlock;
    std::uint32_t blocks;
    std::uint32_t blockBytes;
};

// The read that cdb asks for into dataLength bytes; none when the command is
// no such read, asks for nothing, or its block size is unknown or does not
// fit the buffer.
std::optional<SplittableRead> DescribeRead(std::span<const std::uint8_t> cdb, std::size_t dataLength);

// Rewrites the address and length fields of cdb, a read DescribeRead
// accepted, to ask for blocks blocks from firstBlock.
void AimRead(std::span<std::uint8_t> cdb, std::uint32_t firstBlock, std::uint32_t blocks);

}  // namespace drive
