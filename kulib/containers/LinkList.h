#ifndef KULIB_CONTAINERS_LINKLIST_H
#define KULIB_CONTAINERS_LINKLIST_H

// kuLinkList<T>: an intrusive, circular, doubly linked list. The nodes live
// inside the objects they link, so nothing is allocated. A list is a head node
// plus its members in one ring; a node that is its own head is either a list
// head or in no list. Inserting a node takes it out of any list first.
// Clearing (or destroying) a head frees every member; clearing a member only
// takes it out. Not thread-safe.

#include "kulib/Lib.h"

template <class T>
class kuLinkList {
public:
	kuLinkList() : head(this), next(this), prev(this), owner(nullptr) {}
	~kuLinkList() { Clear(); }
	// A copied node would share the ring without being in it.
	kuLinkList(const kuLinkList&) = delete;
	kuLinkList& operator=(const kuLinkList&) = delete;

	// On a list head: frees every member. On a member: takes it out.
	void Clear() {
		if (head == this) {
			while (next != this) {
				next->Remove();
			}
		} else {
			Remove();
		}
	}
	// Out of its list; removing a free node is harmless.
	void Remove() {
		prev->next = next;
		next->prev = prev;
		next = this;
		prev = this;
		head = this;
	}
	// Before node; with the list head as node this appends.
	void InsertBefore(kuLinkList& node) {
		Remove();
		next = &node;
		prev = node.prev;
		node.prev = this;
		prev->next = this;
		head = node.head;
	}
	// After node; with the list head as node this puts the node first.
	void InsertAfter(kuLinkList& node) {
		Remove();
		prev = &node;
		next = node.next;
		node.next = this;
		next->prev = this;
		head = node.head;
	}
	void AddToEnd(kuLinkList& node) { InsertBefore(*node.head); }
	void AddToFront(kuLinkList& node) { InsertAfter(*node.head); }

	bool InList() const { return head != this; }
	// True for a head without members (and for a free node).
	bool IsListEmpty() const { return head->next == head; }
	// Members of the list this node belongs to (or heads).
	int Num() const {
		int num = 0;
		for (const kuLinkList* node = head->next; node != head; node = node->next) {
			num++;
		}
		return num;
	}

	void SetOwner(T* object) { owner = object; }
	T* Owner() const { return owner; }
	kuLinkList* ListHead() const { return head; }
	// The following owner; null at the end of the list. Iterate from the head.
	T* Next() const {
		if (next == nullptr || next == head) {
			return nullptr;
		}
		return next->owner;
	}
	T* Prev() const {
		if (prev == nullptr || prev == head) {
			return nullptr;
		}
		return prev->owner;
	}
	kuLinkList* NextNode() const { return next == head ? nullptr : next; }
	kuLinkList* PrevNode() const { return prev == head ? nullptr : prev; }

private:
	kuLinkList* head;
	kuLinkList* next;
	kuLinkList* prev;
	T* owner;
};

#endif
