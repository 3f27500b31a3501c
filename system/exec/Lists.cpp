// Exec list operations. The list header doubles as the head and tail
// sentinels: lh_Head/lh_Tail read as the head node, lh_Tail/lh_TailPred as
// the tail node, so no operation needs a special case for the ends. Minimal
// lists and nodes have the same link layout and share the code (the build
// uses -fno-strict-aliasing, as this sentinel scheme requires).
#include "system/exec/Nodes.h"

#include <cstring>

namespace exec {
namespace {

Node* HeadNode(List* list) { return reinterpret_cast<Node*>(&list->lh_Head); }
// Read as a node, the tail has lh_Tail as its ln_Succ, which stays null. The head node sees the
// same field as its ln_Pred, so a null link marks either end.
Node* TailNode(List* list) { return reinterpret_cast<Node*>(&list->lh_Tail); }
List* Full(MinList* list) { return reinterpret_cast<List*>(list); }
const List* Full(const MinList* list) { return reinterpret_cast<const List*>(list); }
Node* Full(MinNode* node) { return reinterpret_cast<Node*>(node); }
MinNode* Min(Node* node) { return reinterpret_cast<MinNode*>(node); }

// The successor is fetched before the predecessor's link is overwritten. In an empty list it is
// the tail node, so the third store updates lh_TailPred. The node must not be on a list already,
// or its old neighbours would keep pointing at it.
void LinkAfter(Node* node, Node* predecessor) {
    Node* successor = predecessor->ln_Succ;
    node->ln_Succ = successor;
    node->ln_Pred = predecessor;
    successor->ln_Pred = node;
    predecessor->ln_Succ = node;
}

}  // namespace

// An empty list points into itself, so it must be set up where it will stay; a bytewise copy would
// still refer to the old header.
void NewList(List* list) {
    list->lh_Head = TailNode(list);
    list->lh_Tail = nullptr;
    list->lh_TailPred = HeadNode(list);
}

void NewMinList(MinList* list) { NewList(Full(list)); }

void AddHead(List* list, Node* node) { LinkAfter(node, HeadNode(list)); }
void AddTail(List* list, Node* node) { LinkAfter(node, list->lh_TailPred); }

void Insert(List* list, Node* node, Node* after) { LinkAfter(node, after ? after : HeadNode(list)); }

// Keeps descending priority, with equals in order of arrival: adding 0 to 5, 0, -1 puts it between
// 0 and -1. The ln_Succ test comes first because the tail node is only links inside the header and
// has no priority to read.
void Enqueue(List* list, Node* node) {
    Node* successor = list->lh_Head;
    while (successor->ln_Succ && successor->ln_Pri >= node->ln_Pri) successor = successor->ln_Succ;
    LinkAfter(node, successor->ln_Pred);
}

// Needs no list header, but the node must be on a list. Its own links are left as they were, so a
// second Remove would write through stale neighbours.
void Remove(Node* node) {
    node->ln_Pred->ln_Succ = node->ln_Succ;
    node->ln_Succ->ln_Pred = node->ln_Pred;
}

Node* RemHead(List* list) {
    Node* node = GetHead(list);
    if (node) Remove(node);
    return node;
}

Node* RemTail(List* list) {
    Node* node = GetTail(list);
    if (node) Remove(node);
    return node;
}

// With no nodes, lh_TailPred leads straight back to the head node.
bool IsListEmpty(const List* list) { return list->lh_TailPred == reinterpret_cast<const Node*>(&list->lh_Head); }

Node* GetHead(List* list) { return IsListEmpty(list) ? nullptr : list->lh_Head; }
Node* GetTail(List* list) { return IsListEmpty(list) ? nullptr : list->lh_TailPred; }
// Looks two links ahead: a neighbour whose own ln_Succ is null is the tail node, which must not be
// handed out as an entry.
Node* GetSucc(Node* node) { return node->ln_Succ->ln_Succ ? node->ln_Succ : nullptr; }
Node* GetPred(Node* node) { return node->ln_Pred->ln_Pred ? node->ln_Pred : nullptr; }

// Returns the first exact, case-sensitive match, so on a list built with Enqueue the highest
// priority wins among duplicate names. Unnamed nodes are skipped; name itself must not be null.
Node* FindName(List* list, CONST_STRPTR name) {
    for (Node* node = GetHead(list); node; node = GetSucc(node)) {
        if (node->ln_Name && std::strcmp(node->ln_Name, name) == 0) return node;
    }
    return nullptr;
}

// These overloads may share the code because it touches link fields only. Enqueue and FindName
// have none here, as they read ln_Pri and ln_Name. A null result stays null through the cast.
void AddHead(MinList* list, MinNode* node) { AddHead(Full(list), Full(node)); }
void AddTail(MinList* list, MinNode* node) { AddTail(Full(list), Full(node)); }
void Remove(MinNode* node) { Remove(Full(node)); }
MinNode* RemHead(MinList* list) { return Min(RemHead(Full(list))); }
MinNode* RemTail(MinList* list) { return Min(RemTail(Full(list))); }
MinNode* GetHead(MinList* list) { return Min(GetHead(Full(list))); }
MinNode* GetTail(MinList* list) { return Min(GetTail(Full(list))); }
MinNode* GetSucc(MinNode* node) { return Min(GetSucc(Full(node))); }
MinNode* GetPred(MinNode* node) { return Min(GetPred(Full(node))); }
bool IsListEmpty(const MinList* list) { return IsListEmpty(Full(list)); }

}  // namespace exec
