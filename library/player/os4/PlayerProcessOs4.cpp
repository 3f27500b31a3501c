// The player process of the AmigaOS 4 build: start-up, the command loop and
// the ending. A start-up that fails is never replied: the process ends with
// result 20 and DOS's death message tells NewPlayer.
#include "player/PlayerProcess.h"
#include "player/PlayerRegistry.h"

#include "platform/Platform.h"
#include "platform/os4/Interfaces.h"

namespace {

// Objects of this build beyond the shared ones: the reply ports of the read
// request and of the audio requests.
struct ReplyPorts {
    MsgPort* read = nullptr;
    MsgPort* audio = nullptr;
};

MsgPort* MakePort(TunavoxBase* base) {
    return static_cast<MsgPort*>(platform::AllocSysObject(base, ASOT_PORT, nullptr));
}

IOStdReq* DuplicateDriveRequest(TunavoxBase* base, IOStdReq* request, MsgPort* replyPort) {
    // The copy is an IOStdReq: 48 bytes on the 32-bit build.
    const TagItem tags[] = {{ASOIOR_Duplicate, reinterpret_cast<std::uintptr_t>(request)},
                            {ASOIOR_Size, sizeof(IOStdReq)},
                            {ASOIOR_ReplyPort, reinterpret_cast<std::uintptr_t>(replyPort)},
                            {TAG_END, 0}};
    return static_cast<IOStdReq*>(platform::AllocSysObject(base, ASOT_IOREQUEST, tags));
}

AHIRequest* MakeAudioRequest(TunavoxBase* base, MsgPort* replyPort) {
    const TagItem tags[] = {{ASOIOR_Size, sizeof(AHIRequest)},
                            {ASOIOR_ReplyPort, reinterpret_cast<std::uintptr_t>(replyPort)},
                            {TAG_END, 0}};
    return static_cast<AHIRequest*>(platform::AllocSysObject(base, ASOT_IOREQUEST, tags));
}

AHIRequest* DuplicateAudioRequest(TunavoxBase* base, AHIRequest* request) {
    const TagItem tags[] = {{ASOIOR_Duplicate, reinterpret_cast<std::uintptr_t>(request)}, {TAG_END, 0}};
    return static_cast<AHIRequest*>(platform::AllocSysObject(base, ASOT_IOREQUEST, tags));
}

UBYTE* AllocBuffer(TunavoxBase* base, ULONG size) {
    const TagItem tags[] = {{AVT_Type, MEMF_SHARED}, {TAG_END, 0}};
    return static_cast<UBYTE*>(platform::AllocVecTags(base, size, tags));
}

// Makes the process's objects in order: the command port (recorded in the
// Player), the read request's port and its copy of the drive request, the
// audio port and request with ahi.device opened on it, the second audio
// request, then the output and read buffers. Stops at the first that cannot
// be had; the ending releases whatever was made.
bool MakeObjects(PlayerProcess& process, ReplyPorts& ports, IOStdReq* driveRequest) {
    TunavoxBase* base = process.base;
    PlayerObjects& objects = process.objects;
    objects.commandPort = MakePort(base);
    if (!objects.commandPort) return false;
    process.player->CommandPort = objects.commandPort;
    if (!(ports.read = MakePort(base))) return false;
    if (!(objects.readRequest = DuplicateDriveRequest(base, driveRequest, ports.read))) return false;
    if (!(ports.audio = MakePort(base))) return false;
    if (!(objects.audio[0] = MakeAudioRequest(base, ports.audio))) return false;
    if (platform::OpenDevice(base, "ahi.device", 0, reinterpret_cast<IORequest*>(objects.audio[0]), 0) != 0) {
        objects.audio[0]->ahir_Std.io_Device = nullptr;  // nothing for the ending to close
        return false;
    }
    if (!(objects.audio[1] = DuplicateAudioRequest(base, objects.audio[0]))) return false;
    if (!(objects.output[0] = AllocBuffer(base, kOutputBufferBytes))) return false;
    if (!(objects.output[1] = AllocBuffer(base, kOutputBufferBytes))) return false;
    if (!(objects.readBuffer[0] = AllocBuffer(base, kReadBufferBytes))) return false;
    return (objects.readBuffer[1] = AllocBuffer(base, kReadBufferBytes)) != nullptr;
}

void ReleaseObjects(PlayerProcess& process, ReplyPorts& ports) {
    TunavoxBase* base = process.base;
    PlayerObjects& objects = process.objects;
    StopDevices(process);
    platform::FreeVec(base, objects.output[0]);
    platform::FreeVec(base, objects.output[1]);
    platform::FreeVec(base, objects.readBuffer[0]);
    platform::FreeVec(base, objects.readBuffer[1]);
    platform::FreeSysObject(base, ASOT_IOREQUEST, objects.audio[1]);
    platform::FreeSysObject(base, ASOT_IOREQUEST, objects.audio[0]);
    platform::FreeSysObject(base, ASOT_PORT, ports.audio);
    platform::FreeSysObject(base, ASOT_IOREQUEST, objects.readRequest);
    platform::FreeSysObject(base, ASOT_PORT, ports.read);
    platform::FreeSysObject(base, ASOT_PORT, process.player->CommandPort);
}

}  // namespace

LONG PlayerProcEntry(STRPTR, LONG, ExecBase* sysBase) {
    auto* startup = reinterpret_cast<PlayerMsg*>(platform::TakeStartupMessage(sysBase));
    // A start-up message that is none: nothing has been made, nothing to release.
    if (startup->Block.Command != PLAYER_CMD_STARTUP) return RETURN_FAIL;

    PlayerProcess process;
    process.base = platform::HostPointer<TunavoxBase>(startup->Block.Param1);
    process.player = platform::HostPointer<Player>(startup->Block.Param2);
    ReadCommand readCommand;
    process.objects.readCommand = &readCommand;
    ReplyPorts ports;

    if (!MakeObjects(process, ports, platform::HostPointer<IOStdReq>(startup->Block.Param3))) {
        ReleaseObjects(process, ports);
        return RETURN_FAIL;
    }
    platform::ReplyMsg(process.base, &startup->Msg);
    PrepareReads(process);
    RunCommandLoop(process);  // the quit message is never replied: DOS's death message answers it
    ReleaseObjects(process, ports);
    return RETURN_OK;
}
