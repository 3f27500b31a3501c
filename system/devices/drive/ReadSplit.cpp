/*
 * Works out from a command block how many blocks a read covers and how many bytes each takes, and
 * re-aims the same command at a smaller range. DescribeRead checks opcode and length first, then
 * takes the count from the command block and the block size either from the CD-DA field selection
 * or by dividing the buffer length. A block size of 0 stands for unknown in the helpers and ends
 * in nullopt. AimRead writes the fields that DescribeRead reads, so their offsets must stay in
 * step.
 */
#include "system/devices/drive/ReadSplit.h"

#include "system/devices/drive/MmcCommands.h"

namespace drive {
namespace {

constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kRead12 = 0xA8;
constexpr std::size_t kAddressOffset = 2;  // the same in all three commands
constexpr std::uint32_t kCddaMainChannelBytes = 2352;
constexpr std::uint8_t kReadCdMainChannelFields = 0xF8;  // sync, headers, user data, EDC/ECC
constexpr std::uint8_t kReadCdC2Flags = 0x02;
constexpr std::uint8_t kReadCdC2AndBlockError = 0x04;
constexpr std::uint32_t kC2FlagBytes = 294;
constexpr std::uint32_t kC2AndBlockErrorBytes = 296;
constexpr std::uint8_t kSubChannelRaw = 1;
constexpr std::uint8_t kSubChannelQ = 2;
constexpr std::uint8_t kSubChannelRw = 4;
constexpr std::uint32_t kSubChannelFrameBytes = 96;
constexpr std::uint32_t kSubChannelQBytes = 16;

// The bytes READ CD returns per CD-DA frame for the fields it selects; 0
// for a selection MMC reserves. For CD-DA every main-channel selection
// yields the whole 2352-byte frame.
std::uint32_t CddaFrameBytes(const mmc::ReadCdCdb& block) {
    // Main channel, C2 flags and raw sub-channel together make 2352 + 294 + 96 = 2742 bytes. With
    // nothing selected the sum stays 0, which DescribeRead rejects just like a reserved selection.
    std::uint32_t bytes = (block.fieldSelection & kReadCdMainChannelFields) != 0 ? kCddaMainChannelBytes : 0;
    switch (block.fieldSelection & mmc::kReadCdErrorFields) {
    case 0: break;
    case kReadCdC2Flags: bytes += kC2FlagBytes; break;
    case kReadCdC2AndBlockError: bytes += kC2AndBlockErrorBytes; break;
    default: return 0;
    }
    switch (block.subChannel & mmc::kReadCdSubChannelMask) {
    case 0: break;
    case kSubChannelRaw:
    case kSubChannelRw: bytes += kSubChannelFrameBytes; break;
    case kSubChannelQ: bytes += kSubChannelQBytes; break;
    default: return 0;
    }
    return bytes;
}

// Data sectors, or READ(10)/(12) of whatever the medium holds: the block
// size is the drive's, known here only as the length asked per block.
std::uint32_t BytesPerAskedBlock(std::uint32_t blocks, std::size_t dataLength) {
    // 20480 bytes for 10 blocks give 2048; 20481 do not divide evenly and give 0. blocks must not
    // be 0, which DescribeRead has ruled out before it gets here.
    return dataLength % blocks == 0 ? std::uint32_t(dataLength / blocks) : 0;
}

std::uint32_t ReadCdBlockBytes(std::span<const std::uint8_t> cdb, std::uint32_t blocks, std::size_t dataLength) {
    const auto block = mmc::LoadBlock<mmc::ReadCdCdb>(cdb);
    const std::uint8_t sectorType = (block.sectorType >> mmc::kSectorTypeShift) & mmc::kSectorTypeMask;
    // A CD-DA size does not depend on dataLength, so a longer buffer is accepted; the other sector
    // types need a buffer that is a whole multiple of the count.
    return sectorType == mmc::kSectorTypeCdda ? CddaFrameBytes(block) : BytesPerAskedBlock(blocks, dataLength);
}

std::uint32_t BlockCount(std::span<const std::uint8_t> cdb) {
    switch (cdb[0]) {
    case mmc::kReadCd: return mmc::LoadBigEndian24(&cdb[6]);
    case kRead10: return mmc::LoadBigEndian16(&cdb[7]);
    case kRead12: return mmc::LoadBigEndian32(&cdb[6]);
    default: return 0;
    }
}

}  // namespace

std::optional<SplittableRead> DescribeRead(std::span<const std::uint8_t> cdb, std::size_t dataLength) {
    if (cdb.empty()) return std::nullopt;
    const std::uint8_t operation = cdb[0];
    if (operation != mmc::kReadCd && operation != kRead10 && operation != kRead12) return std::nullopt;
    // The loads below use fixed offsets, so a command block cut short has to be turned away first.
    if (cdb.size() < mmc::CommandLength(operation)) return std::nullopt;
    const std::uint32_t blocks = BlockCount(cdb);
    if (blocks == 0) return std::nullopt;
    const std::uint32_t blockBytes =
        operation == mmc::kReadCd ? ReadCdBlockBytes(cdb, blocks, dataLength) : BytesPerAskedBlock(blocks, dataLength);
    // The product needs 64 bits: a READ CD count of 0xFFFFFF times 2352 is about 39 billion and
    // would wrap in 32.
    if (blockBytes == 0 || std::uint64_t(blockBytes) * blocks > dataLength) return std::nullopt;
    return SplittableRead{mmc::LoadBigEndian32(&cdb[kAddressOffset]), blocks, blockBytes};
}

void AimRead(std::span<std::uint8_t> cdb, std::uint32_t firstBlock, std::uint32_t blocks) {
    mmc::StoreBigEndian32(&cdb[kAddressOffset], firstBlock);
    switch (cdb[0]) {
    case mmc::kReadCd: mmc::StoreBigEndian24(&cdb[6], blocks); break;
    // The field has 16 bits; a piece no larger than the count DescribeRead returned fits.
    case kRead10: mmc::StoreBigEndian16(&cdb[7], std::uint16_t(blocks)); break;
    case kRead12: mmc::StoreBigEndian32(&cdb[6], blocks); break;
    default: break;
    }
}

}  // namespace drive
