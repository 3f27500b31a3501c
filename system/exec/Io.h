// I/O requests and the device framework. A device is a driver object behind
// a name; OpenDevice binds a request to it, and the request then travels as
// a message: BeginIO hands it to the driver, which replies it to
// mn_ReplyPort when done.
#pragma once

#include "system/exec/Libraries.h"
#include "system/exec/Ports.h"

#include <exec/io.h>

namespace exec {
class DeviceDriver;
}

namespace exec {

// What a device back-end implements. The framework calls these on the
// requester's task; a driver that works asynchronously replies the request
// later from a thread of its own (ReplyMsg), a synchronous one before
// returning from BeginIO.
class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    // Binds the request to a unit: sets io_Unit and returns 0, or an error
    // (the framework then leaves io_Device null). io_Device is already set.
    virtual BYTE Open(IORequest* request, ULONG unitNumber, ULONG flags) = 0;
    // Ends one open. The request may be a duplicate of the one that was
    // opened (AllocSysObject with ASOIOR_Duplicate), so a driver goes by
    // io_Unit, not by the request's address.
    virtual void Close(IORequest* request) = 0;
    // Carries out or queues the request. One finished here with IOF_QUICK
    // set (DoIO) keeps the flag and is not replied; any other must be
    // replied, now or later, and one left for later has the flag cleared.
    virtual void BeginIO(IORequest* request) = 0;
    // Ends an outstanding request early (io_Error IOERR_ABORTED); the
    // request is still replied, and WaitIO takes it as always.
    virtual void AbortIO(IORequest* request) = 0;
};

// Makes a driver reachable by name for OpenDevice; the device lives until
// RemoveDevice. The name is copied. Null when the name is taken. The driver
// stays the caller's; lib_OpenCnt counts the opens.
Device* AddDevice(CONST_STRPTR name, DeviceDriver* driver);
// Accepts null. Requests still open on the device must not be used again.
void RemoveDevice(Device* device);

// The one instance of a stand-in device driver, made and added under its
// kName on first use; it lives as long as the process.
template <typename Driver> Driver& SystemDevice() {
    static Driver* driver = [] {
        auto* made = new Driver;
        AddDevice(Driver::kName, made);
        return made;
    }();
    return *driver;
}

// 0 on success with io_Device set and the request idle (NT_REPLYMSG, on no
// port: CheckIO and WaitIO return at once until it is sent); otherwise the
// error, also in io_Error, and io_Device null. Consults fault injection.
BYTE OpenDevice(CONST_STRPTR name, ULONG unitNumber, IORequest* request, ULONG flags);
// Accepts a request without a device; afterwards io_Device and io_Unit are null.
void CloseDevice(IORequest* request);

// Sends the request with IOF_QUICK set and waits for it; returns io_Error.
// A driver that finished it inside BeginIO left the flag set and did not
// reply: nothing is then waited for, and the reply port stays as it was.
BYTE DoIO(IORequest* request);
// Sends the request and returns at once: clears IOF_QUICK and io_Error,
// marks it NT_MESSAGE and hands it to the driver's BeginIO. A request
// without a device is replied at once with IOERR_OPENFAIL.
void SendIO(IORequest* request);
// Waits until the request has been replied, takes it off its reply port and
// returns io_Error. Sleeps on the reply port's signal, so the port must
// signal (PA_SIGNAL) the calling task; anything else would hang, and is fatal.
BYTE WaitIO(IORequest* request);
// Non-null when the request has completed (it is still on its reply port).
IORequest* CheckIO(IORequest* request);
// Ends an outstanding request early; always followed by WaitIO.
void AbortIO(IORequest* request);

// Whether the calling thread runs a device's own code at this moment: a
// driver's Open, Close, BeginIO or AbortIO, which exec calls on the task
// that asked. For tests that tell what a task does from what its devices do.
bool InDeviceCode();

// A request of size bytes with the given reply port, or null.
IORequest* CreateIORequest(MsgPort* replyPort, ULONG size);
void DeleteIORequest(IORequest* request);  // accepts null

}  // namespace exec
