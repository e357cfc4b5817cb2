/*
 * Checks the intrusive list, in which the link node is a member of the element and the list head
 * is a node without an owner. Elements are linked by calling methods on their own node, and the
 * tests read the order back in both directions. The list does not own its elements, so either side
 * may be destroyed first.
 */
#include <gtest/gtest.h>

#include <string>

#include "kulib/containers/LinkList.h"
#include "tests/support/TestCommon.h"

namespace {

struct Entity {
	char name;
	kuLinkList<Entity> node;
	// The owner is what Next and Prev return, so it has to be set before the entity is reached
	// through a list.
	explicit Entity(char n) : name(n) { node.SetOwner(this); }
};

std::string Names(const kuLinkList<Entity>& head) {
	std::string out;
	// The walk ends when it comes round to the head, whose missing owner reads as null.
	for (Entity* e = head.Next(); e != nullptr; e = e->node.Next()) {
		out += e->name;
	}
	return out;
}

// Follows the previous links, which a forward walk would not notice being wrong.
std::string NamesBackwards(const kuLinkList<Entity>& head) {
	std::string out;
	for (Entity* e = head.Prev(); e != nullptr; e = e->node.Prev()) {
		out += e->name;
	}
	return out;
}

TEST(LinkList, AppendPrependAndIterate) {
	kuLinkList<Entity> head;
	EXPECT_TRUE(head.IsListEmpty());
	EXPECT_EQ(head.Next(), nullptr);
	Entity a('a'), b('b'), c('c'), d('d');
	a.node.AddToEnd(head);
	b.node.AddToEnd(head);
	c.node.AddToFront(head);
	d.node.InsertAfter(a.node);
	// The order grows as a, ab, cab, cadb.
	EXPECT_EQ(Names(head), "cadb");
	EXPECT_EQ(NamesBackwards(head), "bdac");
	EXPECT_EQ(head.Num(), 4);
	EXPECT_EQ(b.node.Next(), nullptr);  // the last member has no next owner
	EXPECT_TRUE(a.node.InList());
	EXPECT_FALSE(head.InList());
	EXPECT_EQ(a.node.ListHead(), &head);
	// members joined through another member still know the list head
	EXPECT_EQ(d.node.ListHead(), &head);
	Entity e('e');
	// Given a member instead of the head, AddToEnd still means the end of the whole list: e lands
	// after b, not after d.
	e.node.AddToEnd(d.node);
	EXPECT_EQ(Names(head), "cadbe");
}

TEST(LinkList, InsertingMovesANodeOutOfItsOldList) {
	kuLinkList<Entity> first, second;
	Entity a('a'), b('b'), c('c');
	a.node.AddToEnd(first);
	b.node.AddToEnd(first);
	c.node.AddToEnd(first);
	b.node.AddToEnd(second);
	EXPECT_EQ(Names(first), "ac");
	EXPECT_EQ(Names(second), "b");
	EXPECT_EQ(b.node.ListHead(), &second);
	// Moving within one list unlinks c first, so it appears once in the result.
	c.node.InsertBefore(a.node);
	EXPECT_EQ(Names(first), "ca");
}

TEST(LinkList, ClearFreesMembersOrTakesOneOut) {
	kuLinkList<Entity> head;
	head.Clear();  // empty head stays as it is
	EXPECT_TRUE(head.IsListEmpty());
	Entity a('a'), b('b'), c('c');
	a.node.AddToEnd(head);
	b.node.AddToEnd(head);
	c.node.AddToEnd(head);
	// Clear on a member unlinks that member alone, while on the head it frees the whole list.
	b.node.Clear();
	EXPECT_EQ(Names(head), "ac");
	EXPECT_FALSE(b.node.InList());
	b.node.Remove();  // removing a free node is harmless
	head.Clear();
	EXPECT_TRUE(head.IsListEmpty());
	for (Entity* e : {&a, &b, &c}) {
		EXPECT_FALSE(e->node.InList());
		// A free node counts as its own head.
		EXPECT_EQ(e->node.ListHead(), &e->node);
		EXPECT_EQ(e->node.NextNode(), nullptr);
		EXPECT_EQ(e->node.Next(), nullptr);
	}
}

TEST(LinkList, DestroyingEitherSideLeavesNoDanglingLinks) {
	Entity a('a');
	{
		kuLinkList<Entity> head;
		a.node.AddToEnd(head);
		{
			Entity b('b');
			b.node.AddToEnd(head);
		}
		// b is already destroyed here, so this walk would run into its dead node had the
		// destructor not unlinked it.
		EXPECT_EQ(Names(head), "a");
	}
	// the head went first: a is free again (the sanitizer sees any stale link)
	EXPECT_FALSE(a.node.InList());
	EXPECT_EQ(a.node.Next(), nullptr);
}

}  // namespace
