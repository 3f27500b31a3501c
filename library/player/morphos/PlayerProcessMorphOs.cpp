// The player process of the MorphOS builds. Its ports and requests live on
// its stack (and the command port in the Player); it counts itself in the
// library base's ProcessCount, and it replies the start-up message of a
// failed start-up, or the quit message, as its very last act, under Forbid,
// so that the receiver runs only once the process has ended.
#include "player/PlayerProcess.h"
#include "player/PlayerRegistry.h"

#include "platform/Platform.h"
#include "platform/morphos/Bases.h"
#include "player/morphos/LocalPort.h"

namespace {

inline constexpr UWORD kAhiVersion = 4;
inline constexpr ULONG kBufferAlignment = 32;

// The objects on the process's stack.
struct StackObjects {
    MsgPort readPort;
    MsgPort audioPort;
    IOStdReq readRequest;
    AHIRequest audio[2];
    ReadCommand readCommand;
};

UBYTE* AllocBuffer(TunavoxBase* base, ULONG size) {
    // The 52.7 build aligns its buffers for the vector byte swap.
    if (kProfile.alignedBuffers)
        return static_cast<UBYTE*>(platform::AllocMemAligned(base, size, MEMF_ANY, kBufferAlignment));
    return static_cast<UBYTE*>(platform::AllocMem(base, size, MEMF_ANY));
}

void SetUpRequests(PlayerProcess& process, StackObjects& stack, IOStdReq* driveRequest) {
    TunavoxBase* base = process.base;
    InitLocalPort(base, &process.player->CommandPort);
    InitLocalPort(base, &stack.readPort);
    InitLocalPort(base, &stack.audioPort);
    process.objects.commandPort = &process.player->CommandPort;

    // The drive request's 48 bytes (the size of an IOStdReq on the 32-bit build).
    platform::CopyMem(base, driveRequest, &stack.readRequest, sizeof(IOStdReq));
    stack.readRequest.io_Message.mn_ReplyPort = &stack.readPort;
    process.objects.readRequest = &stack.readRequest;

    AHIRequest& first = stack.audio[0];
    platform::ClearMem(base, &stack.audio, sizeof stack.audio);
    first.ahir_Std.io_Message.mn_Node.ln_Type = NT_MESSAGE;
    first.ahir_Std.io_Message.mn_ReplyPort = &stack.audioPort;
    first.ahir_Std.io_Message.mn_Length = sizeof(AHIRequest);
    first.ahir_Version = kAhiVersion;
    process.objects.audio[0] = &first;
    process.objects.readCommand = &stack.readCommand;
}

// The part of start-up that can fail, after the ports and requests are set
// up: opens ahi.device on the first audio request, copies it into the second,
// and allocates the output and read buffers. Stops at the first failure; the
// ending releases whatever was had.
bool OpenAudio(PlayerProcess& process, StackObjects& stack) {
    TunavoxBase* base = process.base;
    PlayerObjects& objects = process.objects;
    if (platform::OpenDevice(base, "ahi.device", 0, reinterpret_cast<IORequest*>(&stack.audio[0]), 0) != 0) {
        stack.audio[0].ahir_Std.io_Device = nullptr;  // nothing for the ending to close
        return false;
    }
    platform::CopyMem(base, &stack.audio[0], &stack.audio[1], sizeof(AHIRequest));
    objects.audio[1] = &stack.audio[1];
    if (!(objects.output[0] = AllocBuffer(base, kOutputBufferBytes))) return false;
    if (!(objects.output[1] = AllocBuffer(base, kOutputBufferBytes))) return false;
    if (!(objects.readBuffer[0] = AllocBuffer(base, kReadBufferBytes))) return false;
    return (objects.readBuffer[1] = AllocBuffer(base, kReadBufferBytes)) != nullptr;
}

void FreeBuffers(PlayerProcess& process) {
    TunavoxBase* base = process.base;
    PlayerObjects& objects = process.objects;
    for (UBYTE* buffer : objects.output) {
        if (buffer) platform::FreeMem(base, buffer, kOutputBufferBytes);
    }
    for (UBYTE* buffer : objects.readBuffer) {
        if (buffer) platform::FreeMem(base, buffer, kReadBufferBytes);
    }
}

// The ending: everything released, the count taken back and the waiting
// message answered inside Forbid; the process returns still holding it.
void End(PlayerProcess& process, PlayerMsg* waiting) {
    TunavoxBase* base = process.base;
    StopDevices(process);
    FreeBuffers(process);
    platform::Forbid(base);
    --base->ProcessCount;
    platform::ReplyMsg(base, &waiting->Msg);
}

}  // namespace

LONG PlayerProcEntry(STRPTR, LONG, ExecBase*) {
    auto* startup = reinterpret_cast<PlayerMsg*>(platform::TakeStartupMessage());
    PlayerProcess process;
    process.base = platform::HostPointer<TunavoxBase>(startup->Block.Param1);
    process.player = platform::HostPointer<Player>(startup->Block.Param2);
    process.swapSamples = RecordedSwapSamples(process.base);
    TunavoxBase* base = process.base;

    platform::Forbid(base);
    ++base->ProcessCount;
    platform::Permit(base);

    StackObjects stack;
    SetUpRequests(process, stack, platform::HostPointer<IOStdReq>(startup->Block.Param3));
    startup->Block.Command = kStartupFailed;
    if (!OpenAudio(process, stack)) {
        End(process, startup);
        return 0;
    }
    startup->Block.Command = kStartupSucceeded;
    platform::ReplyMsg(base, &startup->Msg);
    PrepareReads(process);
    End(process, RunCommandLoop(process));
    return 0;
}
