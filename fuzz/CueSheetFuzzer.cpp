// The CUE sheet parser, on sheets beside fixed data files.
#include "fuzz/SheetFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::OpenFuzzedSheet(data, size, "image.cue", fuzz::CueMayNamePathOutside);
}
