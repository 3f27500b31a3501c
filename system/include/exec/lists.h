/* Exec lists: doubly linked, with a head and a tail sentinel folded into the
 * list header. */
#pragma once

#include <exec/nodes.h>

SYSTEM_RECORDS_BEGIN
struct List {
    struct Node* lh_Head;
    struct Node* lh_Tail;
    struct Node* lh_TailPred;
    UBYTE lh_Type;
    UBYTE l_pad;
};

struct MinList {
    struct MinNode* mlh_Head;
    struct MinNode* mlh_Tail;
    struct MinNode* mlh_TailPred;
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(List, 14);
SYSTEM_RECORD_SIZE(MinList, 12);
