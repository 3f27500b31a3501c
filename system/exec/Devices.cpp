// The device framework: a registry of drivers by name, and the exec calls
// that bind requests to them and move requests through them. A request in
// flight is NT_MESSAGE; the driver replies it (NT_REPLYMSG) to its reply
// port; WaitIO takes it off that port. Request state is read and written
// under the exec lock, the lock ReplyMsg takes, so a requester on one task
// and a driver on another agree on it.
#include "system/exec/Io.h"

#include "system/exec/FaultInjection.h"
#include "system/exec/SysObjects.h"
#include "system/exec/SystemMemory.h"
#include "system/exec/TaskControl.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace exec {
namespace {

// A device as the stand-in keeps it: the record programs see, the driver
// behind it, and its name.
struct DriverDevice {
    Device device;
    DeviceDriver* driver;
};

DeviceDriver* DriverOf(Device* device) { return reinterpret_cast<DriverDevice*>(device)->driver; }

// How deep the calling thread is in a driver's code; see InDeviceCode.
thread_local int deviceCodeDepth = 0;

// Runs a driver's code with the calling thread marked as in it.
template <typename Call> auto InDriverCode(Call call) {
    struct Mark {
        Mark() { ++deviceCodeDepth; }
        ~Mark() { --deviceCodeDepth; }
    } const mark;
    return call();
}

class DeviceRegistry {
public:
    Device* Add(CONST_STRPTR name, DeviceDriver* driver) {
        std::lock_guard guard(lock_);
        if (devices_.count(name)) return nullptr;
        const ULONG size = RecordSize(name);
        auto* record = static_cast<DriverDevice*>(AllocSystemMemory(size));
        record->driver = driver;
        Device* device = &record->device;
        char* copy = reinterpret_cast<char*>(record + 1);
        std::memcpy(copy, name, std::strlen(name) + 1);
        device->dd_Library.lib_Node.ln_Type = NT_DEVICE;
        device->dd_Library.lib_Node.ln_Name = copy;
        devices_.emplace(copy, device);
        return device;
    }

    void Remove(Device* device) {
        std::lock_guard guard(lock_);
        const char* name = device->dd_Library.lib_Node.ln_Name;
        devices_.erase(name);
        FreeSystemMemory(device, RecordSize(name));
    }

    Device* Find(CONST_STRPTR name) {
        std::lock_guard guard(lock_);
        auto found = devices_.find(name);
        return found == devices_.end() ? nullptr : found->second;
    }

    void CountOpen(Device* device, int change) {
        std::lock_guard guard(lock_);
        device->dd_Library.lib_OpenCnt = static_cast<UWORD>(device->dd_Library.lib_OpenCnt + change);
    }

private:
    static ULONG RecordSize(CONST_STRPTR name) {
        return static_cast<ULONG>(sizeof(DriverDevice) + std::strlen(name) + 1);
    }

    std::mutex lock_;
    std::map<std::string, Device*> devices_;
};

DeviceRegistry& Registry() {
    static DeviceRegistry* registry = new DeviceRegistry;  // never destroyed
    return *registry;
}

BYTE FailOpen(IORequest* request, BYTE error) {
    request->io_Device = nullptr;
    request->io_Unit = nullptr;
    request->io_Error = error;
    return error;
}

Node& NodeOf(IORequest* request) { return request->io_Message.mn_Node; }

// An opened or replied request that is on no port: WaitIO and CheckIO see
// it as done, so a request that was never sent can be waited for.
void MarkIdle(IORequest* request) {
    auto lock = Scheduler::Instance().Acquire();
    NodeOf(request).ln_Succ = nullptr;
    NodeOf(request).ln_Pred = nullptr;
    NodeOf(request).ln_Type = NT_REPLYMSG;
}

// Removes a replied request from its reply port if it is still queued there
// (a caller may have taken it with GetMsg already).
void TakeOffPort(MsgPort* port, IORequest* request) {
    if (!port) return;
    for (Node* node = port->mp_MsgList.lh_Head; node->ln_Succ; node = node->ln_Succ) {
        if (node == &NodeOf(request)) {
            Remove(node);
            return;
        }
    }
}

[[noreturn]] void CannotWait(const MsgPort* port) {
    if (!port) SystemFatal("WaitIO: the request has no reply port to wait on");
    SystemFatal("WaitIO: the reply port %s; the request could never be waited for",
                (port->mp_Flags & PF_ACTION) != PA_SIGNAL ? "does not signal (PA_SIGNAL)" : "signals another task");
}

}  // namespace

Device* AddDevice(CONST_STRPTR name, DeviceDriver* driver) { return Registry().Add(name, driver); }

void RemoveDevice(Device* device) {
    if (device) Registry().Remove(device);
}

BYTE OpenDevice(CONST_STRPTR name, ULONG unitNumber, IORequest* request, ULONG flags) {
    HoldOffForbid();
    request->io_Error = 0;
    if (!name || faults::ShouldFailOpenDevice(name)) return FailOpen(request, IOERR_OPENFAIL);
    Device* device = Registry().Find(name);
    if (!device) return FailOpen(request, IOERR_OPENFAIL);
    request->io_Device = device;
    if (const BYTE error = InDriverCode([&] { return DriverOf(device)->Open(request, unitNumber, flags); })) {
        return FailOpen(request, error);
    }
    Registry().CountOpen(device, +1);
    MarkIdle(request);
    return 0;
}

void CloseDevice(IORequest* request) {
    HoldOffForbid();
    if (!request || !request->io_Device) return;
    Device* device = request->io_Device;
    InDriverCode([&] { DriverOf(device)->Close(request); });
    Registry().CountOpen(device, -1);
    request->io_Device = nullptr;
    request->io_Unit = nullptr;
}

void SendIO(IORequest* request) {
    request->io_Flags &= ~IOF_QUICK;
    request->io_Error = 0;
    {
        auto lock = EnterExec();
        NodeOf(request).ln_Type = NT_MESSAGE;
    }
    if (!request->io_Device) {
        request->io_Error = IOERR_OPENFAIL;
        ReplyMsg(&request->io_Message);
        return;
    }
    InDriverCode([&] { DriverOf(request->io_Device)->BeginIO(request); });
}

BYTE WaitIO(IORequest* request) {
    MsgPort* port = request->io_Message.mn_ReplyPort;
    Task* self = nullptr;
    auto lock = EnterExec(self);
    while (NodeOf(request).ln_Type != NT_REPLYMSG) {
        if (!port || (port->mp_Flags & PF_ACTION) != PA_SIGNAL || port->mp_SigTask != self) CannotWait(port);
        WaitLocked(lock, self, 1u << port->mp_SigBit);
    }
    TakeOffPort(port, request);
    return request->io_Error;
}

// The driver may finish the request inside BeginIO: it then leaves
// IOF_QUICK set and does not reply, and the request is done without a
// message on the reply port. A driver that goes on later clears the flag.
BYTE DoIO(IORequest* request) {
    request->io_Flags = IOF_QUICK;
    request->io_Error = 0;
    {
        auto lock = EnterExec();
        NodeOf(request).ln_Type = NT_MESSAGE;
    }
    if (!request->io_Device) {
        request->io_Error = IOERR_OPENFAIL;
        MarkIdle(request);
        return request->io_Error;
    }
    InDriverCode([&] { DriverOf(request->io_Device)->BeginIO(request); });
    if ((request->io_Flags & IOF_QUICK) == 0) return WaitIO(request);
    {
        auto lock = EnterExec();
        if (NodeOf(request).ln_Type == NT_REPLYMSG) {
            SystemFatal("DoIO: %s completed a request at once (IOF_QUICK) and also replied it",
                        request->io_Device->dd_Library.lib_Node.ln_Name);
        }
    }
    MarkIdle(request);
    return request->io_Error;
}

IORequest* CheckIO(IORequest* request) {
    auto lock = EnterExec();
    return NodeOf(request).ln_Type == NT_REPLYMSG ? request : nullptr;
}

void AbortIO(IORequest* request) {
    HoldOffForbid();
    if (!request->io_Device) return;
    InDriverCode([&] { DriverOf(request->io_Device)->AbortIO(request); });
}

bool InDeviceCode() { return deviceCodeDepth > 0; }

IORequest* CreateIORequest(MsgPort* replyPort, ULONG size) {
    if (!replyPort || size < sizeof(IORequest)) return nullptr;
    const TagItem tags[] = {
        {ASOIOR_Size, size},
        {ASOIOR_ReplyPort, reinterpret_cast<std::uintptr_t>(replyPort)},
        {TAG_END, 0},
    };
    return static_cast<IORequest*>(AllocSysObject(ASOT_IOREQUEST, tags));
}

void DeleteIORequest(IORequest* request) { FreeSysObject(ASOT_IOREQUEST, request); }

}  // namespace exec
