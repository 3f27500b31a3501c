// The processor a test run was started on, as the run itself says it: a
// PowerPC run under qemu names its CPU model in QEMU_CPU (the 7450 has
// AltiVec, the 750 has not); an x86_64 run never has AltiVec. Tests compare
// the library's own processor query against this, so that a broken query
// cannot pass for a processor without AltiVec.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tunavox::test {

struct RunProcessor {
    std::optional<bool> hasAltivec;  // unset when the run does not say
    std::string model;               // what it said, or why it cannot say
};

inline RunProcessor ProcessorOfThisRun(bool powerPcHost) {
    if (!powerPcHost) return {false, "x86_64"};
    const char* model = std::getenv("QEMU_CPU");
    if (model == nullptr) return {std::nullopt, "QEMU_CPU is not set: a PowerPC run must name its CPU model"};
    const std::string_view name = model;
    if (name == "7450") return {true, "7450"};
    if (name == "750") return {false, "750"};
    return {std::nullopt, "QEMU_CPU=" + std::string(name) + " is not a model these tests know (7450 or 750)"};
}

}  // namespace tunavox::test
