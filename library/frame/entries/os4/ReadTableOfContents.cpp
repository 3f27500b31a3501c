// A function that needs the disc's layout reads it through the CDReadTOC
// slot of the interface on which its own call came in.
#include "api/ApiCall.h"
#include "frame/entries/os4/MainInterface.h"
#include "platform/os4/Interfaces.h"

LONG ReadTableOfContents(const ApiCall& call, tunavox::TocRecord* toc, IOStdReq* request) {
    constexpr auto slot = tunavox::Slot::CDReadTOC;
    const auto method = reinterpret_cast<os4::MethodType<slot>>(
        platform::InterfaceMethod(call.arrivedOn, tunavox::MainInterfaceMethod(slot)));
    return method(reinterpret_cast<os4::TunavoxIFace*>(call.arrivedOn), toc, request);
}
