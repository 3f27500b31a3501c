/* Exec list nodes and their types. */
#pragma once

#include <exec/types.h>

/* Lays out the links that list members start with; both records begin with successor and
   predecessor. */
SYSTEM_RECORDS_BEGIN
struct Node {
    struct Node* ln_Succ;
    struct Node* ln_Pred;
    UBYTE ln_Type;
    BYTE ln_Pri;
    /* At byte 10 on the 32-bit build: 2-byte packing leaves no gap after ln_Pri, giving 14 bytes
       instead of 16. */
    char* ln_Name;
};

struct MinNode {
    struct MinNode* mln_Succ;
    struct MinNode* mln_Pred;
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(Node, 14);
SYSTEM_RECORD_SIZE(MinNode, 8);

#define NT_UNKNOWN 0
#define NT_TASK 1
#define NT_INTERRUPT 2
#define NT_DEVICE 3
#define NT_MSGPORT 4
#define NT_MESSAGE 5
#define NT_FREEMSG 6
#define NT_REPLYMSG 7
#define NT_RESOURCE 8
#define NT_LIBRARY 9
#define NT_MEMORY 10
#define NT_SOFTINT 11
#define NT_FONT 12
#define NT_PROCESS 13
#define NT_SEMAPHORE 14
#define NT_SIGNALSEM 15
