/* I/O requests: a request travels to its device as a message and comes back
 * to mn_ReplyPort when done. */
#pragma once

#include <exec/libraries.h>
#include <exec/ports.h>

SYSTEM_RECORDS_BEGIN
struct Device {
    struct Library dd_Library;
};

struct Unit {
    struct MsgPort unit_MsgPort;
    UBYTE unit_flags;
    UBYTE unit_pad;
    UWORD unit_OpenCnt;
};

struct IORequest {
    struct Message io_Message;
    struct Device* io_Device;
    struct Unit* io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
};

struct IOStdReq {
    struct Message io_Message;
    struct Device* io_Device;
    struct Unit* io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
    ULONG io_Actual;
    ULONG io_Length;
    APTR io_Data;
    ULONG io_Offset;
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(IORequest, 32);
SYSTEM_RECORD_SIZE(IOStdReq, 48);

/* The bytes of "a 48-byte copy of an IOStdReq" as this host lays the record
 * out: 48 on the 32-bit system, the whole record on a wider host. A copy of
 * a device request into an IOStdReq of one's own, CopyMem(request, &copy,
 * IOSTDREQ_COPY_SIZE), then holds every field wherever it runs. */
#define IOSTDREQ_COPY_SIZE ((ULONG)sizeof(struct IOStdReq))

/* Standard commands. */
#define CMD_INVALID 0
#define CMD_RESET 1
#define CMD_READ 2
#define CMD_WRITE 3
#define CMD_UPDATE 4
#define CMD_CLEAR 5
#define CMD_STOP 6
#define CMD_START 7
#define CMD_FLUSH 8
#define CMD_NONSTD 9

#define IOF_QUICK 1

#include <exec/errors.h>
