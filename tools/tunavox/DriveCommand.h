// One SCSI command sent through the tool's own drive request, with
// autosense: what the drive delivered and the sense it gave.
#pragma once

#include "system/exec/Io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tunavox::tool {

struct ScsiOutcome {
    BYTE error = 0;
    std::size_t replyBytes = 0;
    std::array<std::uint8_t, 252> sense{};
    std::size_t senseBytes = 0;

    std::span<const std::uint8_t> Sense() const { return std::span(sense).first(senseBytes); }
};

template <typename Block> std::span<UBYTE> AsBytes(Block& block) {
    return {reinterpret_cast<UBYTE*>(&block), sizeof block};
}

enum class Transfer { FromDrive, ToDrive };

// Sends the command block and waits for it; data is the buffer the drive
// fills, or the one it is sent.
ScsiOutcome SendCommand(IOStdReq* request, std::span<UBYTE> command, std::span<std::uint8_t> data,
                        Transfer direction = Transfer::FromDrive);

}  // namespace tunavox::tool
