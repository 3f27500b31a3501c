// Exec lists: the header doubles as head and tail sentinels.
#include "system/exec/Nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks exec's list calls by linking named nodes and reading the order back. The two walking
// helpers turn a list into names from either end, so a broken forward or backward link shows up as
// a wrong sequence. Nodes are linked in place and not copied, so they must outlive their use in
// the list, and the name is kept as a bare pointer to text that must live as long. The fixture
// prepares a fresh list and four nodes for each test, and further tests do the same with minimal
// nodes.
struct NamedNode {
    explicit NamedNode(const char* name, BYTE priority = 0) {
        node.ln_Name = const_cast<char*>(name);
        node.ln_Pri = priority;
    }
    Node node{};
};

std::vector<std::string> Names(List* list) {
    std::vector<std::string> names;
    // GetSucc returns null at the last node and not the tail sentinel, so the loop never reads a
    // name out of the list header.
    for (Node* node = exec::GetHead(list); node; node = exec::GetSucc(node)) names.emplace_back(node->ln_Name);
    return names;
}

std::vector<std::string> NamesBackwards(List* list) {
    std::vector<std::string> names;
    for (Node* node = exec::GetTail(list); node; node = exec::GetPred(node)) names.emplace_back(node->ln_Name);
    return names;
}

class Lists : public testing::Test {
protected:
    // A zeroed header is not yet an empty list: the end pointers must first refer to the header
    // itself.
    void SetUp() override { exec::NewList(&list); }
    List list{};
    // The priorities matter only to Enqueue. Since b and d share 5, their order shows how equals
    // are treated.
    NamedNode a{"a", 0}, b{"b", 5}, c{"c", -3}, d{"d", 5};
};

TEST_F(Lists, AnEmptyListPointsAtItsOwnSentinels) {
    EXPECT_EQ(list.lh_Head, reinterpret_cast<Node*>(&list.lh_Tail));
    EXPECT_EQ(list.lh_Tail, nullptr);
    EXPECT_EQ(list.lh_TailPred, reinterpret_cast<Node*>(&list.lh_Head));
    EXPECT_TRUE(exec::IsListEmpty(&list));
    EXPECT_EQ(exec::GetHead(&list), nullptr);
    EXPECT_EQ(exec::GetTail(&list), nullptr);
    EXPECT_EQ(exec::RemHead(&list), nullptr);
    EXPECT_EQ(exec::RemTail(&list), nullptr);
}

TEST_F(Lists, MinimalListsHaveTheSameEmptyLayout) {
    MinList minimal{};
    exec::NewMinList(&minimal);
    EXPECT_EQ(minimal.mlh_Head, reinterpret_cast<MinNode*>(&minimal.mlh_Tail));
    EXPECT_EQ(minimal.mlh_Tail, nullptr);
    EXPECT_EQ(minimal.mlh_TailPred, reinterpret_cast<MinNode*>(&minimal.mlh_Head));
    EXPECT_TRUE(exec::IsListEmpty(&minimal));
}

TEST_F(Lists, BothEndsAddAndRemoveAndTheWalksStopAtTheEnds) {
    exec::AddTail(&list, &b.node);
    exec::AddHead(&list, &a.node);
    exec::AddTail(&list, &c.node);
    EXPECT_EQ(Names(&list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(NamesBackwards(&list), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(exec::GetSucc(&c.node), nullptr);
    EXPECT_EQ(exec::GetPred(&a.node), nullptr);

    // Remove is not given the list. It joins the neighbours through the node's own links, so the
    // node must be in a list when this is called.
    exec::Remove(&b.node);
    EXPECT_EQ(Names(&list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(exec::RemTail(&list), &c.node);
    EXPECT_EQ(exec::RemHead(&list), &a.node);
    EXPECT_TRUE(exec::IsListEmpty(&list));
    EXPECT_EQ(list.lh_TailPred, reinterpret_cast<Node*>(&list.lh_Head)) << "emptied list is back to its empty layout";
}

TEST_F(Lists, InsertPutsTheNodeBehindTheGivenOneOrAtTheHead) {
    exec::AddTail(&list, &a.node);
    exec::AddTail(&list, &c.node);
    exec::Insert(&list, &b.node, &a.node);
    // With no predecessor given, d goes in front of a, b, c.
    exec::Insert(&list, &d.node, nullptr);
    EXPECT_EQ(Names(&list), (std::vector<std::string>{"d", "a", "b", "c"}));
}

TEST_F(Lists, EnqueueKeepsPriorityOrderAndArrivalOrderAmongEquals) {
    // Traced: a (0) stands alone, b (5) goes before it, c (-3) goes last, and d (5) goes behind b
    // because an equal node that came earlier keeps its place.
    for (NamedNode* node : {&a, &b, &c, &d}) exec::Enqueue(&list, &node->node);
    EXPECT_EQ(Names(&list), (std::vector<std::string>{"b", "d", "a", "c"}));
}

TEST_F(Lists, FindNameFindsTheFirstNodeOfThatName) {
    NamedNode secondA{"a"};
    exec::AddTail(&list, &b.node);
    exec::AddTail(&list, &a.node);
    exec::AddTail(&list, &secondA.node);
    EXPECT_EQ(exec::FindName(&list, "a"), &a.node);
    EXPECT_EQ(exec::FindName(&list, "z"), nullptr);
}

TEST_F(Lists, MinimalListsLinkAtBothEnds) {
    MinList minimal{};
    exec::NewMinList(&minimal);
    MinNode first{}, second{}, third{};
    exec::AddTail(&minimal, &second);
    exec::AddHead(&minimal, &first);
    exec::AddTail(&minimal, &third);
    EXPECT_EQ(exec::GetHead(&minimal), &first);
    EXPECT_EQ(exec::GetSucc(&first), &second);
    EXPECT_EQ(exec::GetTail(&minimal), &third);
    EXPECT_EQ(exec::GetSucc(&third), nullptr);
    exec::Remove(&second);
    // With the middle node gone, the backward link of third must lead straight to first.
    EXPECT_EQ(exec::GetPred(&third), &first);
    EXPECT_EQ(exec::RemHead(&minimal), &first);
    EXPECT_EQ(exec::RemTail(&minimal), &third);
    EXPECT_TRUE(exec::IsListEmpty(&minimal));
}

}  // namespace
