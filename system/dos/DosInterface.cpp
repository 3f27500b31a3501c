// The stand-in's dos.library: its base and main interface.
#include "system/dos/DosInterface.h"

#include "system/exec/StandInLibrary.h"
#include "system/exec/SystemMemory.h"

#include <atomic>
#include <cstddef>
#include <strings.h>

namespace dos {
namespace {

// What a handle of the NIL: stream points to.
struct NilStream {
    ULONG magic;
};
constexpr ULONG kNilStreamMagic = 0x4E494C3A;  // "NIL:"

std::atomic<unsigned> openStreams{0};

BPTR OpenMethod(DOSIFace*, CONST_STRPTR name, LONG accessMode) {
    if (!name || strcasecmp(name, "NIL:") != 0) return 0;
    if (accessMode != MODE_OLDFILE && accessMode != MODE_NEWFILE && accessMode != MODE_READWRITE) return 0;
    auto* stream = static_cast<NilStream*>(exec::AllocSystemMemory(sizeof(NilStream)));
    stream->magic = kNilStreamMagic;
    ++openStreams;
    return reinterpret_cast<BPTR>(stream);
}

LONG CloseMethod(DOSIFace*, BPTR file) {
    if (!file) return DOSTRUE;
    auto* stream = reinterpret_cast<NilStream*>(file);
    if (stream->magic != kNilStreamMagic) exec::SystemFatal("Close(0x%zx): not an open stream", std::size_t{file});
    stream->magic = 0;
    exec::FreeSystemMemory(stream, sizeof(NilStream));
    --openStreams;
    return DOSTRUE;
}

Process* CreateNewProcMethod(DOSIFace*, const TagItem* tags) { return CreateNewProc(tags); }

template <typename Function> APTR Method(Function* function) { return reinterpret_cast<APTR>(function); }

static_assert(offsetof(DOSIFace, Open) == INTERFACE_METHODS_OFFSET + 4 * sizeof(APTR));
static_assert(offsetof(DOSIFace, CreateNewProc) == INTERFACE_METHODS_OFFSET + 6 * sizeof(APTR));

constexpr UWORD kDosVersion = 53;

}  // namespace

unsigned OpenStreams() { return openStreams.load(); }

Library* DosLibrary() {
    // Made on first use, as every static of the system is: the library list
    // is made before main, when this file's statics may not be ready yet.
    // In the order of DOSIFace, after the four methods every interface has.
    static const APTR methods[] = {
        Method(OpenMethod),
        Method(CloseMethod),
        Method(CreateNewProcMethod),
        reinterpret_cast<APTR>(VECTOR_LIST_END),
    };
    static Library* library = exec::MakeStandInLibrary("dos.library", kDosVersion, methods);
    return library;
}

}  // namespace dos
