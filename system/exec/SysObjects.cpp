// System objects. Each object sits behind a small header that records its
// type, its size and whether it owns a signal, so that FreeSysObject can
// check that it is given back as the type it was made as, and free it whole.
// Mutexes are the exec mutexes themselves.
#include "system/exec/SysObjects.h"

#include "system/exec/FaultInjection.h"
#include "system/exec/SystemMemory.h"
#include "system/exec/TaskControl.h"
#include "system/utility/Utility.h"

#include <algorithm>
#include <cstring>

namespace exec {
namespace {

constexpr ULONG kHeaderMagic = 0x534F626A;  // "SObj"

struct alignas(std::max_align_t) ObjectHeader {
    ULONG magic;
    ULONG type;
    ULONG size;         // of the object, without this header
    BYTE ownedSignal;   // the port's signal that FreeSysObject gives back, or -1
    Task* signalOwner;  // the task that signal belongs to
};

ObjectHeader* HeaderOf(APTR object) { return reinterpret_cast<ObjectHeader*>(object) - 1; }

template <typename Record> Record* NewObject(ULONG type, ULONG size) {
    if (size < sizeof(Record)) size = sizeof(Record);
    auto* header = static_cast<ObjectHeader*>(AllocSystemMemory(sizeof(ObjectHeader) + size, alignof(ObjectHeader)));
    header->magic = kHeaderMagic;
    header->type = type;
    header->size = size;
    header->ownedSignal = -1;
    header->signalOwner = nullptr;
    return reinterpret_cast<Record*>(header + 1);
}

void FreeObject(APTR object) {
    ObjectHeader* header = HeaderOf(object);
    header->magic = 0;
    FreeSystemMemory(header, sizeof(ObjectHeader) + header->size);
}

ULONG TagValue(Tag tag, ULONG defaultValue, const TagItem* tags) {
    return static_cast<ULONG>(utility::GetTagData(tag, defaultValue, tags));
}

template <typename Pointer> Pointer TagPointer(Tag tag, const TagItem* tags) {
    return reinterpret_cast<Pointer>(utility::GetTagData(tag, 0, tags));
}

// The port's signal: one given with ASOPORT_Signal is used as it is (it
// belongs to whoever set it up); otherwise a fresh signal of the calling
// task unless ASOPORT_AllocSig is FALSE.
bool SetPortSignal(MsgPort* port, const TagItem* tags) {
    port->mp_SigTask = FindTask(nullptr);
    if (const TagItem* given = utility::FindTagItem(ASOPORT_Signal, tags)) {
        port->mp_SigBit = static_cast<UBYTE>(given->ti_Data);
        return true;
    }
    if (!utility::GetTagData(ASOPORT_AllocSig, TRUE, tags)) {
        port->mp_SigTask = nullptr;
        return true;
    }
    const BYTE signal = AllocSignal(-1);
    if (signal == -1) return false;
    port->mp_SigBit = static_cast<UBYTE>(signal);
    HeaderOf(port)->ownedSignal = signal;
    HeaderOf(port)->signalOwner = port->mp_SigTask;
    return true;
}

APTR MakePort(const TagItem* tags) {
    auto* port = NewObject<MsgPort>(ASOT_PORT, TagValue(ASOPORT_Size, sizeof(MsgPort), tags));
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Node.ln_Pri = static_cast<BYTE>(TagValue(ASOPORT_Pri, 0, tags));
    port->mp_Node.ln_Name = TagPointer<char*>(ASOPORT_Name, tags);
    port->mp_Flags = static_cast<UBYTE>(TagValue(ASOPORT_Action, PA_SIGNAL, tags));
    NewList(&port->mp_MsgList);
    port->mp_MsgList.lh_Type = NT_MESSAGE;
    if (!SetPortSignal(port, tags)) {
        FreeObject(port);
        return nullptr;
    }
    return port;
}

// A port with a signal of its own is freed by the task the signal belongs
// to: anyone else would give back that bit of their own signals instead.
void FreePort(MsgPort* port) {
    const ObjectHeader* header = HeaderOf(port);
    if (header->ownedSignal != -1) {
        if (header->signalOwner != FindTask(nullptr)) {
            SystemFatal(
                "FreeSysObject(ASOT_PORT, %p): the port's signal belongs to task %p; only that task can "
                "free the port",
                static_cast<void*>(port), static_cast<void*>(header->signalOwner));
        }
        FreeSignal(header->ownedSignal);
    }
    FreeObject(port);
}

APTR MakeMessage(const TagItem* tags) {
    const ULONG size = TagValue(ASOMSG_Size, sizeof(Message), tags);
    auto* message = NewObject<Message>(ASOT_MESSAGE, size);
    message->mn_ReplyPort = TagPointer<MsgPort*>(ASOMSG_ReplyPort, tags);
    message->mn_Length = static_cast<UWORD>(TagValue(ASOMSG_Length, HeaderOf(message)->size, tags));
    message->mn_Node.ln_Name = TagPointer<char*>(ASOMSG_Name, tags);
    return message;
}

// A duplicate takes everything of the opened request (device and unit
// included) but its links and state; the copy is as long as the new object
// or the original's mn_Length, whichever is shorter.
void CopyRequest(IORequest* request, const IORequest* original, ULONG size) {
    ULONG length = size;
    if (original->io_Message.mn_Length >= sizeof(IORequest) && original->io_Message.mn_Length < length) {
        length = original->io_Message.mn_Length;
    }
    std::memcpy(request, original, length);
    request->io_Message.mn_Node.ln_Succ = nullptr;
    request->io_Message.mn_Node.ln_Pred = nullptr;
    // A copy of an opened request is idle and done, as the original is
    // after OpenDevice: CheckIO and WaitIO return at once until it is sent.
    request->io_Message.mn_Node.ln_Type = request->io_Device ? NT_REPLYMSG : NT_UNKNOWN;
}

// How long the original of a duplicate is: its mn_Length, or for a request
// that does not say, an IOStdReq (what a device request is).
ULONG OriginalSize(const IORequest* original) {
    const ULONG length = original->io_Message.mn_Length;
    return length >= sizeof(IORequest) ? length : ULONG{sizeof(IOStdReq)};
}

// A duplicate is never shorter than its original, whatever size was asked:
// a program asks for the size the record has on the 32-bit system (48 for
// an IOStdReq), which is shorter than the record on a wider host, and then
// writes every field of it.
APTR MakeIORequest(const TagItem* tags) {
    const auto* original = TagPointer<const IORequest*>(ASOIOR_Duplicate, tags);
    ULONG size = TagValue(ASOIOR_Size, original ? OriginalSize(original) : ULONG{sizeof(IOStdReq)}, tags);
    if (original) size = std::max(size, OriginalSize(original));
    auto* request = NewObject<IORequest>(ASOT_IOREQUEST, size);
    size = HeaderOf(request)->size;
    if (original) CopyRequest(request, original, size);
    if (const TagItem* replyPort = utility::FindTagItem(ASOIOR_ReplyPort, tags)) {
        request->io_Message.mn_ReplyPort = reinterpret_cast<MsgPort*>(replyPort->ti_Data);
    }
    request->io_Message.mn_Length = static_cast<UWORD>(size);
    return request;
}

APTR MakeSemaphore(const TagItem* tags) {
    auto* semaphore = NewObject<SignalSemaphore>(ASOT_SEMAPHORE, TagValue(ASOSEM_Size, sizeof(SignalSemaphore), tags));
    InitSemaphore(semaphore);
    semaphore->ss_Link.ln_Name = TagPointer<char*>(ASOSEM_Name, tags);
    semaphore->ss_Link.ln_Pri = static_cast<BYTE>(TagValue(ASOSEM_Pri, 0, tags));
    return semaphore;
}

APTR MakeList(const TagItem* tags) {
    if (utility::GetTagData(ASOLIST_Min, FALSE, tags)) {
        auto* list = NewObject<MinList>(ASOT_LIST, TagValue(ASOLIST_Size, sizeof(MinList), tags));
        NewMinList(list);
        return list;
    }
    auto* list = NewObject<List>(ASOT_LIST, TagValue(ASOLIST_Size, sizeof(List), tags));
    NewList(list);
    list->lh_Type = static_cast<UBYTE>(TagValue(ASOLIST_Type, NT_UNKNOWN, tags));
    return list;
}

APTR MakeNode(const TagItem* tags) {
    if (utility::GetTagData(ASONODE_Min, FALSE, tags)) {
        return NewObject<MinNode>(ASOT_NODE, TagValue(ASONODE_Size, sizeof(MinNode), tags));
    }
    auto* node = NewObject<Node>(ASOT_NODE, TagValue(ASONODE_Size, sizeof(Node), tags));
    node->ln_Type = static_cast<UBYTE>(TagValue(ASONODE_Type, NT_UNKNOWN, tags));
    node->ln_Pri = static_cast<BYTE>(TagValue(ASONODE_Pri, 0, tags));
    node->ln_Name = TagPointer<char*>(ASONODE_Name, tags);
    return node;
}

const char* TypeName(ULONG type) {
    switch (type) {
    case ASOT_IOREQUEST: return "ASOT_IOREQUEST";
    case ASOT_LIST: return "ASOT_LIST";
    case ASOT_NODE: return "ASOT_NODE";
    case ASOT_PORT: return "ASOT_PORT";
    case ASOT_MESSAGE: return "ASOT_MESSAGE";
    case ASOT_SEMAPHORE: return "ASOT_SEMAPHORE";
    case ASOT_MUTEX: return "ASOT_MUTEX";
    default: return "an unsupported type";
    }
}

}  // namespace

APTR AllocSysObject(ULONG type, const TagItem* tags) {
    HoldOffForbid();
    if (faults::ShouldFailAllocation()) return nullptr;
    switch (type) {
    case ASOT_PORT: return MakePort(tags);
    case ASOT_MESSAGE: return MakeMessage(tags);
    case ASOT_IOREQUEST: return MakeIORequest(tags);
    case ASOT_SEMAPHORE: return MakeSemaphore(tags);
    case ASOT_LIST: return MakeList(tags);
    case ASOT_NODE: return MakeNode(tags);
    case ASOT_MUTEX: return CreateMutex();
    default: return nullptr;
    }
}

void FreeSysObject(ULONG type, APTR object) {
    HoldOffForbid();
    if (!object) return;
    if (type == ASOT_MUTEX) {
        DeleteMutex(static_cast<Mutex*>(object));
        return;
    }
    const ObjectHeader* header = HeaderOf(object);
    if (header->magic != kHeaderMagic || header->type != type) {
        SystemFatal("FreeSysObject(%s, %p): the object was not made by AllocSysObject as that type", TypeName(type),
                    object);
    }
    if (type == ASOT_PORT) {
        FreePort(static_cast<MsgPort*>(object));
    } else {
        FreeObject(object);
    }
}

}  // namespace exec
