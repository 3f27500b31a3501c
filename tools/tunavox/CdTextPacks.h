// Where CD-Text packs come from: a .cdt file, or a drive's READ TOC format 5
// reply. Both give the packs alone, for DecodeCdText, or say why the bytes
// hold none.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tunavox::tool {

struct CdTextPacks {
    std::vector<std::uint8_t> packs;  // whole 18-byte packs
    std::string refusal;              // why the input is not CD-Text; empty when it is
    std::string note;                 // what was left out of input taken all the same

    bool Refused() const { return !refusal.empty(); }
};

// A .cdt file, told apart by its size modulo 18: plain packs (0); a 4-byte
// header as in the READ TOC reply, whose length must match (4); packs and
// one trailing zero byte, as Sony's files have (1). At most 2048 packs.
CdTextPacks PacksOfCdtFile(std::span<const std::uint8_t> file);

// A READ TOC format 5 reply: a big-endian length of the bytes after it, two
// reserved bytes, then the packs. A length that claims more than came, or a
// partial pack, keeps the whole packs that did come, with a note.
CdTextPacks PacksOfReadTocReply(std::span<const std::uint8_t> reply);

}  // namespace tunavox::tool
