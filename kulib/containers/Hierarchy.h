#ifndef KULIB_CONTAINERS_HIERARCHY_H
#define KULIB_CONTAINERS_HIERARCHY_H

// kuHierarchy<T>: an intrusive tree of parent, first child and next sibling
// links; the nodes live inside their owners, so nothing is allocated.
// ParentTo makes a node the first child of its new parent. Taking a node out
// with RemoveFromHierarchy keeps its children in the tree: they move to the
// front of its parent's children in reverse order, or become roots. A node
// that its parent does not list is a broken tree and raises an error.
// Not thread-safe.

#include "kulib/Lib.h"

template <class T>
class kuHierarchy {
public:
	kuHierarchy() : parent(nullptr), sibling(nullptr), child(nullptr), owner(nullptr) {}
	~kuHierarchy() {
		try {
			RemoveFromHierarchy();
		} catch (...) {
			// the broken tree is already reported; a destructor must not throw
		}
	}
	kuHierarchy(const kuHierarchy&) = delete;
	kuHierarchy& operator=(const kuHierarchy&) = delete;

	void SetOwner(T* object) { owner = object; }
	T* Owner() const { return owner; }

	// Becomes the first child of node; refused (asserted) when node is this
	// node or below it, which would make a loop.
	void ParentTo(kuHierarchy& node) {
		if (&node == this || node.ParentedBy(*this)) {
			kuAssert(!"kuHierarchy::ParentTo: a node cannot be parented to itself or its descendant");
			return;
		}
		RemoveFromParent();
		parent = &node;
		sibling = node.child;
		node.child = this;
	}
	// Becomes the sibling right after node, under node's parent; refused
	// (asserted) for a root, whose siblings no parent would keep track of.
	void MakeSiblingAfter(kuHierarchy& node) {
		if (&node == this || node.ParentedBy(*this)) {
			kuAssert(!"kuHierarchy::MakeSiblingAfter: a node cannot follow itself or its descendant");
			return;
		}
		if (node.parent == nullptr) {
			kuAssert(!"kuHierarchy::MakeSiblingAfter: a root has no siblings");
			return;
		}
		RemoveFromParent();
		parent = node.parent;
		sibling = node.sibling;
		node.sibling = this;
	}
	// True when node is this node's parent, grandparent and so on.
	bool ParentedBy(const kuHierarchy& node) const {
		for (const kuHierarchy* p = parent; p != nullptr; p = p->parent) {
			if (p == &node) {
				return true;
			}
		}
		return false;
	}
	// Out of its parent's children; its own children stay with it.
	void RemoveFromParent() {
		if (parent != nullptr) {
			kuHierarchy* prev = GetPriorSiblingNode();
			if (prev != nullptr) {
				prev->sibling = sibling;
			} else {
				parent->child = sibling;
			}
		}
		parent = nullptr;
		sibling = nullptr;
	}
	// Out of the tree; the children move up to the parent, or become roots.
	void RemoveFromHierarchy() {
		kuHierarchy* parentNode = parent;
		RemoveFromParent();
		if (parentNode != nullptr) {
			while (child != nullptr) {
				kuHierarchy* node = child;
				node->RemoveFromParent();
				node->parent = parentNode;
				node->sibling = parentNode->child;
				parentNode->child = node;
			}
		} else {
			while (child != nullptr) {
				child->RemoveFromParent();
			}
		}
	}

	T* GetParent() const { return parent != nullptr ? parent->owner : nullptr; }
	T* GetChild() const { return child != nullptr ? child->owner : nullptr; }
	T* GetSibling() const { return sibling != nullptr ? sibling->owner : nullptr; }
	// The sibling before this one; null for a root or a first child.
	T* GetPriorSibling() const {
		const kuHierarchy* prev = GetPriorSiblingNode();
		return prev != nullptr ? prev->owner : nullptr;
	}
	// Depth-first walk of the tree below and after this node; null at the end.
	T* GetNext() const {
		if (child != nullptr) {
			return child->owner;
		}
		const kuHierarchy* node = this;
		while (node != nullptr && node->sibling == nullptr) {
			node = node->parent;
		}
		return node != nullptr ? node->sibling->owner : nullptr;
	}
	// Leaves only, in depth-first order.
	T* GetNextLeaf() const {
		const kuHierarchy* node;
		if (child != nullptr) {
			node = child;
		} else {
			node = this;
			while (node != nullptr && node->sibling == nullptr) {
				node = node->parent;
			}
			if (node == nullptr) {
				return nullptr;
			}
			node = node->sibling;
		}
		while (node->child != nullptr) {
			node = node->child;
		}
		return node->owner;
	}
	int NumChildren() const {
		int num = 0;
		for (const kuHierarchy* node = child; node != nullptr; node = node->sibling) {
			num++;
		}
		return num;
	}

protected:
	kuHierarchy* parent;
	kuHierarchy* sibling;
	kuHierarchy* child;
	T* owner;

	kuHierarchy* GetPriorSiblingNode() const {
		if (parent == nullptr || parent->child == this) {
			return nullptr;
		}
		kuHierarchy* prev = nullptr;
		for (kuHierarchy* node = parent->child; node != nullptr; node = node->sibling) {
			if (node == this) {
				return prev;
			}
			prev = node;
		}
		kuLib::Error("kuHierarchy::GetPriorSibling: could not find node in parent's list of children");
	}
};

#endif
