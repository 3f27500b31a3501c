/* The exec library's base, as far as programs read it. */
#pragma once

#include <exec/interfaces.h>

SYSTEM_RECORDS_BEGIN
struct ExecBase {
    struct Library LibNode;
    APTR MainInterface; /* exec's "main" interface, an ExecIFace (AmigaOS 4) */
};
SYSTEM_RECORDS_END
