/*
 * Checks a doubly linked list of untyped item pointers, together with the one cursor it carries
 * for walks. Adding puts a node at the head and returns 0, or 1 when refused; removing searches by
 * address and returns 1 when nothing matches. The tests drive the list through these calls, then
 * read its links and count directly, so a broken link shows even where the cursor would not reach
 * it. Allocation failures and console output come from shared test state, which the fixture resets
 * before each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/allocation.h"
#include "base/container.h"
#include "pc/fake/fake.h"

namespace base {
namespace {

// The list holds these items, head to tail, whichever way it is walked:
// forward from the head and back from the tail.
void expectItems(const IterableList& list, const std::vector<int*>& fromHead) {
    // Reads the links directly and so leaves the list's cursor where it was, which lets a test
    // check the contents in the middle of a walk.
    std::vector<int*> forward, backward;
    for (const Node* node = list.head; node; node = node->next)
        forward.push_back(static_cast<int*>(node->item));
    for (const Node* node = list.tail; node; node = node->prev)
        backward.push_back(static_cast<int*>(node->item));
    EXPECT_EQ(forward, fromHead) << "head to tail";
    EXPECT_EQ(backward, std::vector<int*>(fromHead.rbegin(), fromHead.rend())) << "tail to head";
    EXPECT_EQ(list.count, fromHead.size());
}

// The walk the window manager repaints in: oldest to newest.
std::vector<int*> walkFromTail(IterableList& list) {
    std::vector<int*> items;
    // A null item can only mean the end here, because add refuses null pointers. The cursor is
    // left past the head, so a caller must place it again before using it.
    for (list.toLast(); list.currentItem(); list.step())
        items.push_back(static_cast<int*>(list.currentItem()));
    return items;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::fake::reset();
        // Cancels a refusal that an earlier test armed but never used up, which would otherwise
        // hit this test's first add.
        base::failNextAllocations(0);
    }
    // The list keeps the addresses; the values matter only where a test shows that the items
    // survive it.
    int a = 1, b = 2, c = 3;
};

TEST_F(ListTest, EmptyListHasNoCurrentAndRemovesNothing) {
    IterableList list;
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.errorHandler, containerError);
    EXPECT_EQ(list.currentItem(), nullptr);
    list.toFirst();
    EXPECT_EQ(list.currentItem(), nullptr);
    list.toLast();
    EXPECT_EQ(list.currentItem(), nullptr);
    list.step();
    EXPECT_EQ(list.currentItem(), nullptr);
    EXPECT_EQ(list.remove(&a), 1);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

TEST_F(ListTest, AddsGoToTheHeadAndLeaveCurrentAlone) {
    IterableList list;
    EXPECT_EQ(list.add(&a), 0);
    EXPECT_EQ(list.head, list.tail);
    // The first node added to an empty list becomes current; the later adds leave the cursor on
    // it.
    EXPECT_EQ(list.current, list.head);
    EXPECT_EQ(list.add(&b), 0);
    EXPECT_EQ(list.add(&c), 0);
    EXPECT_EQ(list.currentItem(), &a);
    expectItems(list, {&c, &b, &a});
    EXPECT_EQ(walkFromTail(list), (std::vector<int*>{&a, &b, &c}));
    list.toFirst();
    EXPECT_EQ(list.currentItem(), &c);
    list.step();  // past the head: the walk is over
    EXPECT_EQ(list.currentItem(), nullptr);
}

TEST_F(ListTest, RemovalsRelinkTheNeighbours) {
    struct {
        const char* name;
        int which;              // 0 = a (tail), 1 = b (middle), 2 = c (head)
        std::vector<int> left;  // indices from head
    } const cases[] = {
        {"head", 2, {1, 0}},
        {"middle", 1, {2, 0}},
        {"tail", 0, {2, 1}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        int* items[] = {&a, &b, &c};
        IterableList list;
        for (int* item : items) list.add(item);
        // With the cursor on a, the tail case also removes the current node, while the other two
        // remove a node away from it.
        list.toLast();
        EXPECT_EQ(list.remove(items[tc.which]), 0);
        std::vector<int*> expected;
        for (int index : tc.left) expected.push_back(items[index]);
        expectItems(list, expected);
        // A second removal finds nothing and must leave the count at 2.
        EXPECT_EQ(list.remove(items[tc.which]), 1);
        EXPECT_EQ(list.count, 2u);
    }
}

TEST_F(ListTest, RemovingTheOnlyNodeEmptiesTheList) {
    IterableList list;
    list.add(&a);
    EXPECT_EQ(list.remove(&a), 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.current, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.add(&b), 0);  // usable again: the new node is everything
    EXPECT_EQ(list.currentItem(), &b);
    expectItems(list, {&b});
}

TEST_F(ListTest, RemovingTheCurrentNodeMovesTowardTheTail) {
    IterableList list;
    list.add(&a);
    list.add(&b);
    list.add(&c);  // head c, b, tail a
    list.toFirst();
    list.remove(&c);
    EXPECT_EQ(list.currentItem(), &b);
    list.remove(&b);
    EXPECT_EQ(list.currentItem(), &a);
    // The cursor stays on a, since the list was not empty; b becomes the head again.
    list.add(&b);
    list.remove(&a);  // the current node is the tail: no current node left
    EXPECT_EQ(list.currentItem(), nullptr);
    expectItems(list, {&b});
}

TEST_F(ListTest, RemovingOtherNodesKeepsCurrent) {
    IterableList list;
    list.add(&a);
    list.add(&b);
    list.add(&c);
    list.toLast();
    list.step();  // at b
    list.remove(&c);
    list.remove(&a);
    EXPECT_EQ(list.currentItem(), &b);
}

TEST_F(ListTest, DuplicatesAreRemovedNewestFirst) {
    IterableList list;
    list.add(&a);
    list.add(&b);
    list.add(&a);  // head a(new), b, tail a(old)
    EXPECT_EQ(list.count, 3u);
    // The search starts at the head, so the newer a goes and the order left is b, a.
    EXPECT_EQ(list.remove(&a), 0);
    expectItems(list, {&b, &a});
    EXPECT_EQ(list.remove(&a), 0);
    expectItems(list, {&b});
    EXPECT_EQ(list.remove(&a), 1);
}

// At namespace scope because the handler that counts here is a lambda without captures, as a plain
// function pointer needs.
int handlerCalls = 0;

TEST_F(ListTest, RefusedAddsChangeNothing) {
    IterableList list;
    list.add(&a);
    EXPECT_EQ(list.add(nullptr), 1);
    EXPECT_EQ(list.count, 1u);

    base::failNextAllocations(1);
    EXPECT_EQ(list.add(&b), 1);
    EXPECT_EQ(pc::fake::console(), "\aContainer Error: memory allocation failure!\n");
    expectItems(list, {&a});

    handlerCalls = 0;
    list.errorHandler = [] { ++handlerCalls; };
    // Drops the default handler's message, so the empty console below proves that the replacement
    // handler ran instead of it.
    pc::fake::clearConsole();
    base::failNextAllocations(1);
    EXPECT_EQ(list.add(&b), 1);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(pc::fake::console(), "");
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.add(&b), 0);  // the failure does not stick
    EXPECT_EQ(list.count, 2u);
}

TEST_F(ListTest, DestructionFreesTheNodesNotTheItems) {
    long before = base::outstandingAllocations();
    int* items[] = {new int(10), new int(20), new int(30)};
    {
        IterableList list;
        for (int* item : items) list.add(item);
        // Three more than before, although six objects were allocated: the count covers the nodes,
        // not the integers made with plain new.
        EXPECT_EQ(base::outstandingAllocations(), before + 3);
    }
    EXPECT_EQ(base::outstandingAllocations(), before);
    EXPECT_EQ(*items[0] + *items[1] + *items[2], 60);
    for (int* item : items) delete item;
}

TEST_F(ListTest, ReleasedByHandThenDestroyedFreesOnce) {
    long before = base::outstandingAllocations();
    {
        IterableList list;
        list.add(&a);
        list.add(&b);
        list.releaseAll();
        // The nodes are already gone while the list still exists; the same figure after the scope
        // shows that the destructor frees nothing twice.
        EXPECT_EQ(base::outstandingAllocations(), before);
        EXPECT_EQ(list.currentItem(), nullptr);
        EXPECT_EQ(list.count, 0u);
    }
    EXPECT_EQ(base::outstandingAllocations(), before);
    EXPECT_EQ(a + b, 3);
}

}  // namespace
}  // namespace base
