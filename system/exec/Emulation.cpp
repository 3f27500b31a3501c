// The emulated register file and the guest address space.
//
// On a 32-bit host a guest address is the pointer itself. On a 64-bit host
// the address space is mapped in pages of 64 KiB: the first time a pointer
// into a host page is handed to a guest, that page gets the next free guest
// page number, and the guest address is that number in the upper 16 bits
// with the pointer's offset in its page below. So a guest address is stable
// for as long as the program runs, and a guest address plus a small offset
// still lands in the same host object while it stays in the page.
#include "system/exec/Emulation.h"

#include "system/exec/SystemMemory.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace exec {
namespace {

thread_local EmulHandle registerFile{};

class GuestAddressMap {
public:
    ULONG ToGuest(const void* pointer) {
        const auto host = reinterpret_cast<std::uintptr_t>(pointer);
        const std::uintptr_t hostPage = host >> kPageBits;
        std::lock_guard guard(lock_);
        auto [entry, added] = guestPages_.try_emplace(hostPage, static_cast<ULONG>(hostPages_.size()));
        if (added) {
            if (hostPages_.size() > kLastGuestPage) {
                SystemFatal("the 32-bit guest address space is used up (%zu pages of 64 KiB)", hostPages_.size());
            }
            hostPages_.push_back(hostPage);
        }
        return (entry->second << kPageBits) | static_cast<ULONG>(host & kOffsetMask);
    }

    void* ToHost(ULONG guestAddress) {
        const ULONG guestPage = guestAddress >> kPageBits;
        std::lock_guard guard(lock_);
        if (guestPage == 0 || guestPage >= hostPages_.size()) {
            SystemFatal("0x%08x is not a guest address the system handed out", unsigned{guestAddress});
        }
        return reinterpret_cast<void*>((hostPages_[guestPage] << kPageBits) | (guestAddress & kOffsetMask));
    }

private:
    static constexpr unsigned kPageBits = 16;
    static constexpr ULONG kOffsetMask = (1u << kPageBits) - 1;
    static constexpr std::size_t kLastGuestPage = 0xFFFF;

    std::mutex lock_;
    std::unordered_map<std::uintptr_t, ULONG> guestPages_;
    // Guest page 0 stays unmapped so that only null maps to 0.
    std::vector<std::uintptr_t> hostPages_{0};
};

GuestAddressMap& AddressMap() {
    static GuestAddressMap* map = new GuestAddressMap;  // never destroyed
    return *map;
}

}  // namespace

EmulHandle* MyEmulHandle() { return &registerFile; }

ULONG GuestAddress(const void* pointer) {
    if (!pointer) return 0;
    if constexpr (kThirtyTwoBitHost) {
        return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(pointer));
    } else {
        return AddressMap().ToGuest(pointer);
    }
}

void* HostAddress(ULONG guestAddress) {
    if (guestAddress == 0) return nullptr;
    if constexpr (kThirtyTwoBitHost) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(guestAddress));
    } else {
        return AddressMap().ToHost(guestAddress);
    }
}

ULONG CallWithRegisters(NativeEntry entry, const EmulHandle& registers) {
    EmulHandle* file = MyEmulHandle();
    const EmulHandle caller = *file;
    *file = registers;
    const ULONG result = entry();
    *file = caller;
    return result;
}

}  // namespace exec
