// How MorphOS finds and creates the library: the resident tag, the
// auto-init table, the function table and the data-initialisation table.
#include "frame/entries/Resident.h"

#include "frame/base/BuildProfile.h"
#include "frame/entries/morphos/FunctionTable.h"
#include "frame/entries/morphos/LibraryEntries.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

const auto functionTable = morphos::FunctionTable();

// Builds exec InitStruct commands of the 8-bit offset form, one item each.
class InitStructTable {
public:
    template <typename Value> InitStructTable& Set(std::size_t offset, UBYTE itemSize, Value value) {
        bytes_.push_back(INITSTRUCT_COMMAND(itemSize, 1));
        bytes_.push_back(UBYTE(offset));
        const auto* data = reinterpret_cast<const UBYTE*>(&value);
        bytes_.insert(bytes_.end(), data, data + sizeof value);
        if (bytes_.size() % 2) bytes_.push_back(0);
        return *this;
    }
    std::vector<UBYTE> End() {
        bytes_.push_back(0);
        return std::move(bytes_);
    }

private:
    std::vector<UBYTE> bytes_;
};

#define BASE_FIELD(field) offsetof(TunavoxBase, LibNode.field)

// The identity of the build, set on the fresh base before LibInit runs.
const std::vector<UBYTE> dataTable =
    InitStructTable()
        .Set(BASE_FIELD(lib_Node.ln_Type), INITSTRUCT_BYTE, UBYTE{NT_LIBRARY})
        .Set(BASE_FIELD(lib_Node.ln_Pri), INITSTRUCT_BYTE, BYTE{kProfile.nodePriority})
        .Set(BASE_FIELD(lib_Node.ln_Name), INITSTRUCT_POINTER, kLibraryName.data())
        .Set(BASE_FIELD(lib_Flags), INITSTRUCT_BYTE, UBYTE{LIBF_SUMUSED | LIBF_CHANGED})
        .Set(BASE_FIELD(lib_Version), INITSTRUCT_WORD, UWORD{kLibraryVersion})
        .Set(BASE_FIELD(lib_Revision), INITSTRUCT_WORD, UWORD{kProfile.revision})
        .Set(BASE_FIELD(lib_IdString), INITSTRUCT_POINTER, kProfile.idString.data())
        .End();

#undef BASE_FIELD

const AutoInitTable autoInitTable = {
    .DataSize = sizeof(TunavoxBase),
    .FunctionTable = functionTable.data(),
    .InitStructData = dataTable.data(),
    .InitFunction = LibInit,
};

}  // namespace

const Resident lib_res = LibraryResident(&lib_res, const_cast<AutoInitTable*>(&autoInitTable), kProfile.revision);
