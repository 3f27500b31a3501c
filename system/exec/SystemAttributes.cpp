// System attribute queries. The only attribute the stand-in knows is whether
// the processor has AltiVec, which Linux reports in the auxiliary vector of a
// PowerPC process; other hosts never have it. Tests may override the answer
// and count the queries, to see whether a caller asked at all.
#include "system/exec/SystemAttributes.h"

#include <sys/auxv.h>

#include <atomic>
#include <cstring>

namespace exec {
namespace {

enum class AltivecOverride { None, Present, Absent };

std::atomic<AltivecOverride> altivecOverride{AltivecOverride::None};
std::atomic<unsigned> queries{0};

bool HostReportsAltivec() {
#if defined(__powerpc__)
    return (getauxval(AT_HWCAP) & PPC_FEATURE_HAS_ALTIVEC) != 0;
#else
    return false;
#endif
}

bool HasAltivec() {
    switch (altivecOverride.load()) {
    case AltivecOverride::Present: return true;
    case AltivecOverride::Absent: return false;
    case AltivecOverride::None: break;
    }
    return HostReportsAltivec();
}

}  // namespace

ULONG NewGetSystemAttrs(APTR data, ULONG size, ULONG attribute, const TagItem*) {
    ++queries;
    if (attribute != SYSTEMINFOTYPE_PPC_ALTIVEC || !data || size < sizeof(ULONG)) return 0;
    const ULONG answer = HasAltivec() ? 1 : 0;
    std::memcpy(data, &answer, sizeof answer);
    return sizeof answer;
}

void SetHasAltivec(bool hasAltivec) {
    altivecOverride = hasAltivec ? AltivecOverride::Present : AltivecOverride::Absent;
}

void ClearAltivecOverride() { altivecOverride = AltivecOverride::None; }

unsigned SystemAttributeQueries() { return queries.load(); }

void ResetSystemAttributeQueries() { queries = 0; }

}  // namespace exec
