// SwapSamples turns 16-bit samples from disc order (least significant byte
// first) into the host's order, without any volume: a byte swap on a
// big-endian host, a copy on a little-endian one (where both variants
// copy). The MorphOS 52.7 build records one of the two variants in its
// library base and plays full volume through it. Source and destination do
// not overlap.
#pragma once

#include "frame/base/SwapSamplesFunction.h"

#include <cstdint>

// The scalar variant: runs on every processor, any alignment.
void SwapSamplesScalar(const void* source, void* destination, std::uint32_t sampleCount);

// The vector variant of this host. On PowerPC it uses AltiVec (only for a
// processor that has it) and hands the parts that its vector loop cannot
// take to the scalar variant (see SwapPlan.h).
void SwapSamplesVector(const void* source, void* destination, std::uint32_t sampleCount);
