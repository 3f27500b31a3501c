/* AmigaOS 4: the main interface of tunavox.library as a program calls it,
 * the interface first and then the arguments:
 *     ITunavox->CDPlay(ITunavox, 1, 3, request);
 * A program gets it with GetInterface(TunavoxBase, "main", 1, NULL). The
 * methods follow the interface data in slot order. */
#pragma once

#include "tunavox/Records.h"

#include <exec/interfaces.h>
#include <exec/io.h>

TUNAVOX_BEGIN

struct TunavoxIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct TunavoxIFace* Self);
    ULONG (*Release)(struct TunavoxIFace* Self);
    void (*Expunge)(struct TunavoxIFace* Self);
    struct Interface* (*Clone)(struct TunavoxIFace* Self);
    BYTE (*CDEject)(struct TunavoxIFace* Self, struct IOStdReq* request);
    BYTE (*CDPlay)(struct TunavoxIFace* Self, UBYTE firstTrack, UBYTE lastTrack, struct IOStdReq* request);
    BYTE (*CDResume)(struct TunavoxIFace* Self, BOOL pause, struct IOStdReq* request);
    BYTE (*CDStop)(struct TunavoxIFace* Self, struct IOStdReq* request);
    BYTE (*CDJump)(struct TunavoxIFace* Self, LONG frames, struct IOStdReq* request);
    BOOL (*CDActive)(struct TunavoxIFace* Self, struct IOStdReq* request);
    ULONG (*CDCurrentTitle)(struct TunavoxIFace* Self, struct IOStdReq* request);
    BYTE (*CDTitleTime)(struct TunavoxIFace* Self, struct TitleTimeRecord* record, struct IOStdReq* request);
    BYTE (*CDGetVolume)(struct TunavoxIFace* Self, struct VolumeRecord* record, struct IOStdReq* request);
    BYTE (*CDSetVolume)(struct TunavoxIFace* Self, struct VolumeRecord* record, struct IOStdReq* request);
    BYTE (*CDReadTOC)(struct TunavoxIFace* Self, struct TocRecord* toc, struct IOStdReq* request);
    BYTE (*CDInfo)(struct TunavoxIFace* Self, struct DriveInfoRecord* info, struct IOStdReq* request);
    BYTE (*CDPlayAddr)(struct TunavoxIFace* Self, ULONG startFrame, ULONG endFrame, struct IOStdReq* request);
};

typedef struct TunavoxIFace TunavoxIFace;

TUNAVOX_END
