// Finds the resident tags in the main program's loaded image: its readable,
// non-executable segments are searched at every place a Resident may sit for
// the match word followed by a pointer to the place itself. The search reads
// memory no object of the program owns (padding, and the sanitizers' red
// zones between globals), so it is not instrumented and reads through memcpy.
#include "system/exec/ResidentScan.h"

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace exec {
namespace {

struct Segment {
    std::uintptr_t begin;
    std::uintptr_t end;
};

int NoteMainSegments(dl_phdr_info* info, std::size_t, void* data) {
    auto& segments = *static_cast<std::vector<Segment>*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_R) || (header.p_flags & PF_X)) continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        segments.push_back({begin, begin + header.p_memsz});
    }
    return 1;  // the main program comes first; shared objects are not searched
}

__attribute__((no_sanitize("address", "thread"))) std::vector<const Resident*> ScanSegment(const Segment& segment) {
    constexpr std::uintptr_t step = alignof(Resident);
    std::vector<const Resident*> found;
    std::uintptr_t place = (segment.begin + step - 1) / step * step;
    for (; place + sizeof(Resident) <= segment.end; place += step) {
        UWORD matchWord;
        __builtin_memcpy(&matchWord, reinterpret_cast<const void*>(place + offsetof(Resident, rt_MatchWord)),
                         sizeof matchWord);
        if (matchWord != RTC_MATCHWORD) continue;
        std::uintptr_t matchTag;
        __builtin_memcpy(&matchTag, reinterpret_cast<const void*>(place + offsetof(Resident, rt_MatchTag)),
                         sizeof matchTag);
        if (matchTag == place) found.push_back(reinterpret_cast<const Resident*>(place));
    }
    return found;
}

const std::vector<const Resident*>& ImageResidents() {
    static const std::vector<const Resident*> residents = [] {
        std::vector<Segment> segments;
        dl_iterate_phdr(NoteMainSegments, &segments);
        std::vector<const Resident*> all;
        for (const Segment& segment : segments) {
            const auto found = ScanSegment(segment);
            all.insert(all.end(), found.begin(), found.end());
        }
        return all;
    }();
    return residents;
}

}  // namespace

const Resident* FindImageResident(CONST_STRPTR name) {
    if (!name) return nullptr;
    for (const Resident* resident : ImageResidents()) {
        if (resident->rt_Name && std::strcmp(resident->rt_Name, name) == 0) return resident;
    }
    return nullptr;
}

}  // namespace exec
