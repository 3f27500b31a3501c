// Exec lists: doubly linked with a head and a tail sentinel folded into the
// list header. Operations are not locked; callers guard shared lists.
#pragma once

#include "system/exec/Types.h"

#include <exec/lists.h>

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
