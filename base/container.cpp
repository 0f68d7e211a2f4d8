#include "base/container.h"

#include "base/allocation.h"
#include "pc/pc.h"

namespace base {

void containerError() {
    static const char message[] = "\aContainer Error: memory allocation failure!\n";
    pc::consoleWrite(message, sizeof message - 1);
}

Container::Container() : count(0), errorHandler(containerError) {}

List::List() : head(nullptr), tail(nullptr) {}

// Destruction frees the nodes that are left; never the items.
List::~List() { List::releaseAll(); }

void List::releaseAll() {
    Node* node = head;
    while (node) {
        Node* next = node->next;
        base::release(node);
        node = next;
    }
    // Emptied rather than left dangling: a list released by hand and then
    // destroyed must not free its nodes twice.
    head = nullptr;
    tail = nullptr;
    count = 0;
}

IterableList::IterableList() : current(nullptr) {}

IterableList::~IterableList() { IterableList::releaseAll(); }

void IterableList::releaseAll() {
    List::releaseAll();
    current = nullptr;
}

uint16_t IterableList::add(void* item) {
    if (!item) return 1;
    Node* node = static_cast<Node*>(base::allocate(sizeof(Node)));
    if (!node) {
        if (errorHandler) errorHandler();
        return 1;
    }
    node->prev = nullptr;
    node->next = nullptr;
    node->item = item;
    if (!head) {
        head = node;
        tail = node;
        current = node;
    } else {
        head->prev = node;
        node->next = head;
        head = node;
    }
    ++count;
    return 0;
}

void* IterableList::currentItem() { return current ? current->item : nullptr; }

uint16_t IterableList::remove(void* item) {
    Node* node = head;
    while (node && node->item != item) node = node->next;
    if (!node) return 1;
    // A walk with step that removes the node it stands on goes on from here.
    if (node == current) current = node->next;
    if (node->prev) {
        node->prev->next = node->next;
        if (node->next) {
            node->next->prev = node->prev;
        } else {
            tail = node->prev;
        }
    } else {
        head = node->next;
        if (head) {
            head->prev = nullptr;
        } else {
            tail = nullptr;
        }
    }
    base::release(node);
    --count;
    return 0;
}

void IterableList::toFirst() { current = head; }

void IterableList::toLast() { current = tail; }

void IterableList::step() {
    if (current) current = current->prev;
}

}  // namespace base
