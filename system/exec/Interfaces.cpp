// Finding and counting the interfaces of libraries.
#include "system/exec/ExecInterface.h"
#include "system/exec/LibraryInterfaces.h"
#include "system/exec/SystemMemory.h"

#include <cstring>
#include <mutex>
#include <set>

namespace exec {
namespace {

// The bases that have a LibraryInterfaces record behind their data. Pointers are only compared
// here, never followed, so asking about an unknown base is harmless.
class CreatedLibraries {
public:
    void Add(const Library* base) {
        std::lock_guard guard(lock_);
        bases_.insert(base);
    }
    void Remove(const Library* base) {
        std::lock_guard guard(lock_);
        bases_.erase(base);
    }
    bool Contains(const Library* base) {
        std::lock_guard guard(lock_);
        return bases_.count(base) != 0;
    }

private:
    std::mutex lock_;
    std::set<const Library*> bases_;
};

CreatedLibraries& Created() {
    static CreatedLibraries* created = new CreatedLibraries;  // never destroyed
    return *created;
}

using CountMethod = ULONG (*)(Interface* self);

}  // namespace

std::size_t InterfacesOffset(ULONG posSize) {
    constexpr std::size_t alignment = alignof(LibraryInterfaces);
    // Rounds up to the record's alignment: with an alignment of 8, a posSize of 50 gives 57 / 8 *
    // 8 = 56.
    return (std::size_t{posSize} + alignment - 1) / alignment * alignment;
}

void RememberCreatedLibrary(const Library* base) { Created().Add(base); }
void ForgetCreatedLibrary(const Library* base) { Created().Remove(base); }

LibraryInterfaces* InterfacesOf(Library* base) {
    // Membership is checked before the memory behind the base is read, since a base that is not in
    // the set has no record there.
    if (!base || !Created().Contains(base)) return nullptr;
    auto* record =
        reinterpret_cast<LibraryInterfaces*>(reinterpret_cast<UBYTE*>(base) + InterfacesOffset(base->lib_PosSize));
    // The record is located through lib_PosSize and directly follows the base data, so a wrong
    // magic stops the program before a damaged interface list is walked.
    if (record->magic != LIBRARY_INTERFACES_MAGIC) {
        SystemFatal("%s has written past its %u bytes of base data",
                    base->lib_Node.ln_Name ? base->lib_Node.ln_Name : "a library", unsigned{base->lib_PosSize});
    }
    return record;
}

APTR InterfaceMethod(Interface* interface, unsigned slot) {
    // PositiveSize counts bytes: 80 with 8-byte pointers allows slots 0 to 9, and slot 10 gives
    // null.
    if (slot >= interface->Data.PositiveSize / sizeof(APTR)) return nullptr;
    APTR method;
    std::memcpy(&method, reinterpret_cast<UBYTE*>(interface) + INTERFACE_METHODS_OFFSET + slot * sizeof(APTR),
                sizeof method);
    return method;
}

Interface* FindLibraryInterface(Library* library, CONST_STRPTR name) {
    if (!library || !name) return nullptr;
    // Exec's static base has no record behind it, so its one interface is answered here.
    if (library == &SysBase()->LibNode) {
        return std::strcmp(name, "main") == 0 ? reinterpret_cast<Interface*>(IExec()) : nullptr;
    }
    LibraryInterfaces* record = InterfacesOf(library);
    if (!record) return nullptr;
    for (ULONG i = 0; i < record->count; ++i) {
        Interface* interface = record->interfaces[i];
        if (interface->Data.Link.ln_Name && std::strcmp(interface->Data.Link.ln_Name, name) == 0) return interface;
    }
    return nullptr;
}

Interface* GetInterface(Library* library, CONST_STRPTR name, ULONG version, const TagItem*) {
    Interface* interface = FindLibraryInterface(library, name);
    // The version is checked before anything is counted, so a refused request leaves nothing to
    // drop.
    if (!interface || interface->Data.Version < version) return nullptr;
    Forbid();
    // An interface with its own Obtain does its own counting; otherwise the field is raised here.
    // Forbid keeps counts made by other tasks through these two functions from overlapping.
    if (auto obtain = reinterpret_cast<CountMethod>(InterfaceMethod(interface, kSlotObtain))) {
        obtain(interface);
    } else {
        ++interface->Data.RefCount;
    }
    Permit();
    return interface;
}

void DropInterface(Interface* interface) {
    if (!interface) return;
    Forbid();
    // Makes the same choice as GetInterface, so a count is given back the way it was taken.
    if (auto release = reinterpret_cast<CountMethod>(InterfaceMethod(interface, kSlotRelease))) {
        release(interface);
    } else {
        --interface->Data.RefCount;
    }
    Permit();
}

}  // namespace exec
