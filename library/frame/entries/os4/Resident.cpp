// How the AmigaOS 4 system finds and creates the library: the resident tag,
// the CreateLibrary tags, the two interfaces and the 68k jump table.
#include "frame/entries/Resident.h"

#include "frame/base/BuildProfile.h"
#include "frame/entries/os4/LibraryEntries.h"
#include "frame/entries/os4/MainInterface.h"
#include "frame/entries/os4/Vectors68k.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

template <typename Function> std::uintptr_t Address(Function* function) {
    return reinterpret_cast<std::uintptr_t>(function);
}
template <typename Function> APTR Vector(Function* function) { return reinterpret_cast<APTR>(function); }
const APTR kVectorEnd = reinterpret_cast<APTR>(VECTOR_LIST_END);

// Obtain, Release, the interface's own Expunge and Clone (none), then the
// library entries, each at the method the 68k vectors call it by, and the
// end marker.
inline constexpr std::size_t kManagerVectorCount = kManagerReserved + 2;

std::array<APTR, kManagerVectorCount> ManagerVectors() {
    std::array<APTR, kManagerVectorCount> vectors{};
    vectors[kManagerObtain] = Vector(LibObtain);
    vectors[kManagerRelease] = Vector(LibRelease);
    vectors[kManagerOpen] = Vector(LibOpen);
    vectors[kManagerClose] = Vector(LibClose);
    vectors[kManagerExpunge] = Vector(LibExpunge);
    vectors.back() = kVectorEnd;
    return vectors;
}
const auto managerVectors = ManagerVectors();

const TagItem managerTags[] = {
    {MIT_Name, reinterpret_cast<std::uintptr_t>("__library")},
    {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(managerVectors.data())},
    {MIT_Version, 1},
    {TAG_END, 0},
};

// The main interface: Obtain and Release, then the API functions in slot
// order.
const auto mainVectors = os4::MainVectors();

const TagItem mainTags[] = {
    {MIT_Name, reinterpret_cast<std::uintptr_t>("main")},
    {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(mainVectors.data())},
    {MIT_Version, 1},
    {TAG_END, 0},
};

const TagItem* const interfaces[] = {managerTags, mainTags, nullptr};

const TagItem createTags[] = {
    {CLT_DataSize, sizeof(TunavoxBase)},
    {CLT_InitFunc, Address(LibInit)},
    {CLT_Interfaces, reinterpret_cast<std::uintptr_t>(interfaces)},
    {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(VecTable68K.data())},
    {TAG_END, 0},
};

}  // namespace

const Resident lib_res = LibraryResident(&lib_res, const_cast<TagItem*>(createTags), 0);
