// Container, List, IterableList: a doubly linked list of untyped item
// pointers with a current position. New items go to the head. The list never
// owns its items.
#pragma once

#include <cstdint>

namespace base {

struct Node {
    Node* prev;  // toward the head
    Node* next;  // toward the tail
    void* item;
};

// The default error handler: prints "\aContainer Error: memory allocation
// failure!" and returns.
void containerError();

class Container {
public:
    uint32_t count;
    void (*errorHandler)();

    virtual uint16_t add(void* item) = 0;     // 0 added, 1 refused
    virtual void* currentItem() = 0;          // null without a current node
    virtual uint16_t remove(void* item) = 0;  // 0 removed, 1 not held
    virtual void releaseAll() = 0;            // frees every node, not the items

protected:
    Container();
    ~Container() = default;  // lists are destroyed as their own class
};

class List : public Container {
public:
    Node* head;  // newest
    Node* tail;  // oldest

    void releaseAll() override;

protected:
    List();
    ~List();
};

class IterableList : public List {
public:
    Node* current;

    IterableList();
    ~IterableList();
    IterableList(const IterableList&) = delete;
    IterableList& operator=(const IterableList&) = delete;

    uint16_t add(void* item) override;
    void* currentItem() override;
    uint16_t remove(void* item) override;
    void releaseAll() override;  // also forgets the current position
    virtual void toFirst();
    virtual void toLast();
    virtual void step();  // one node toward the head
};

}  // namespace base
