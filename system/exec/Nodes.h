// Exec lists: doubly linked with a head and a tail sentinel folded into the
// list header. Operations are not locked; callers guard shared lists.
#pragma once

#include "system/exec/Types.h"

SYSTEM_RECORDS_BEGIN
struct Node {
    Node* ln_Succ;
    Node* ln_Pred;
    UBYTE ln_Type;
    BYTE ln_Pri;
    char* ln_Name;
};

struct MinNode {
    MinNode* mln_Succ;
    MinNode* mln_Pred;
};

struct List {
    Node* lh_Head;
    Node* lh_Tail;
    Node* lh_TailPred;
    UBYTE lh_Type;
    UBYTE l_pad;
};

struct MinList {
    MinNode* mlh_Head;
    MinNode* mlh_Tail;
    MinNode* mlh_TailPred;
};
SYSTEM_RECORDS_END

static_assert(!kThirtyTwoBitHost || sizeof(Node) == 14);
static_assert(!kThirtyTwoBitHost || sizeof(MinNode) == 8);
static_assert(!kThirtyTwoBitHost || sizeof(List) == 14);
static_assert(!kThirtyTwoBitHost || sizeof(MinList) == 12);

// Node types.
inline constexpr UBYTE NT_UNKNOWN = 0;
inline constexpr UBYTE NT_TASK = 1;
inline constexpr UBYTE NT_INTERRUPT = 2;
inline constexpr UBYTE NT_DEVICE = 3;
inline constexpr UBYTE NT_MSGPORT = 4;
inline constexpr UBYTE NT_MESSAGE = 5;
inline constexpr UBYTE NT_FREEMSG = 6;
inline constexpr UBYTE NT_REPLYMSG = 7;
inline constexpr UBYTE NT_RESOURCE = 8;
inline constexpr UBYTE NT_LIBRARY = 9;
inline constexpr UBYTE NT_MEMORY = 10;
inline constexpr UBYTE NT_SOFTINT = 11;
inline constexpr UBYTE NT_FONT = 12;
inline constexpr UBYTE NT_PROCESS = 13;
inline constexpr UBYTE NT_SEMAPHORE = 14;
inline constexpr UBYTE NT_SIGNALSEM = 15;

namespace exec {

void NewList(List* list);
void NewMinList(MinList* list);
void AddHead(List* list, Node* node);
void AddTail(List* list, Node* node);
void Insert(List* list, Node* node, Node* after);
void Enqueue(List* list, Node* node);  // by ln_Pri, behind nodes of equal priority
void Remove(Node* node);
Node* RemHead(List* list);
Node* RemTail(List* list);
Node* GetHead(List* list);  // null for an empty list
Node* GetTail(List* list);
Node* GetSucc(Node* node);  // null past the last node
Node* GetPred(Node* node);
Node* FindName(List* list, CONST_STRPTR name);
bool IsListEmpty(const List* list);

// The same operations on minimal lists and nodes.
void AddHead(MinList* list, MinNode* node);
void AddTail(MinList* list, MinNode* node);
void Remove(MinNode* node);
MinNode* RemHead(MinList* list);
MinNode* RemTail(MinList* list);
MinNode* GetHead(MinList* list);
MinNode* GetTail(MinList* list);
MinNode* GetSucc(MinNode* node);
MinNode* GetPred(MinNode* node);
bool IsListEmpty(const MinList* list);

}  // namespace exec
