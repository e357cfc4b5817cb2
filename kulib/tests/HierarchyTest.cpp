/*
 * Tests an intrusive tree in which each Node embeds its own link object and the getters return the
 * owning Node. Two helpers turn the tree into strings, one listing direct children in sibling
 * order and one walking everything depth first, so a test can compare a whole shape at once. The
 * links point at nodes on the stack, so destruction order matters and a dying node has to leave
 * the tree by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/Common.h"
#include "kulib/containers/Hierarchy.h"
#include "tests/support/TestCommon.h"

namespace {

struct Node {
	char name;
	kuHierarchy<Node> h;
	explicit Node(char n) : name(n) { h.SetOwner(this); }
};

std::string Children(const Node& n) {
	std::string out;
	for (Node* c = n.h.GetChild(); c != nullptr; c = c->h.GetSibling()) {
		out += c->name;
	}
	return out;
}

std::string Walk(const Node& root) {
	std::string out(1, root.name);
	for (Node* n = root.h.GetNext(); n != nullptr; n = n->h.GetNext()) {
		out += n->name;
	}
	return out;
}

class HierarchyTest : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(HierarchyTest, ParentToMakesTheFirstChild) {
	Node p('p'), a('a'), b('b'), c('c'), x('x');
	a.h.ParentTo(p.h);
	b.h.ParentTo(p.h);
	c.h.ParentTo(p.h);
	x.h.ParentTo(b.h);
	EXPECT_EQ(Children(p), "cba");
	// Every ParentTo puts the node in front, hence c b a, and the walk enters b's child x before
	// it goes on to a.
	EXPECT_EQ(Walk(p), "pcbxa");
	EXPECT_EQ(x.h.GetParent(), &b);
	EXPECT_TRUE(x.h.ParentedBy(p.h));
	EXPECT_FALSE(p.h.ParentedBy(x.h));
	EXPECT_EQ(a.h.GetPriorSibling(), &b);
	EXPECT_EQ(c.h.GetPriorSibling(), nullptr);
	EXPECT_EQ(p.h.NumChildren(), 3);

	// moving within the tree relinks both parents
	b.h.ParentTo(a.h);
	// b takes its child x along, so the tree is now p over c and a, a over b, and b over x.
	EXPECT_EQ(Children(p), "ca");
	EXPECT_EQ(Children(a), "b");
	EXPECT_EQ(Children(b), "x");
	a.h.MakeSiblingAfter(c.h);
	EXPECT_EQ(Children(p), "ca");
	c.h.MakeSiblingAfter(a.h);
	EXPECT_EQ(Children(p), "ac");
	EXPECT_EQ(c.h.GetParent(), &p);

	std::string leaves;
	for (Node* n = p.h.GetNextLeaf(); n != nullptr; n = n->h.GetNextLeaf()) {
		leaves += n->name;
	}
	// The tree is p over a and c, with b below a and x below b, so the nodes without children are
	// x and then c.
	EXPECT_EQ(leaves, "xc");
}

TEST_F(HierarchyTest, RemoveFromHierarchyHandsChildrenToTheParentInReverse) {
	Node p('p'), n('n'), other('o'), first('1'), second('2'), third('3');
	other.h.ParentTo(p.h);
	n.h.ParentTo(p.h);  // p: n o
	third.h.ParentTo(n.h);
	second.h.ParentTo(n.h);
	first.h.ParentTo(n.h);  // n: 1 2 3
	n.h.RemoveFromHierarchy();
	// The children move one at a time to the front of p's list: 1 o, then 2 1 o, then 3 2 1 o.
	EXPECT_EQ(Children(p), "321o");
	EXPECT_EQ(n.h.GetParent(), nullptr);
	EXPECT_EQ(n.h.GetChild(), nullptr);
	EXPECT_EQ(n.h.GetSibling(), nullptr);
	EXPECT_EQ(first.h.GetParent(), &p);
}

TEST_F(HierarchyTest, RemovingARootMakesItsChildrenRoots) {
	Node root('r'), a('a'), b('b'), g('g');
	a.h.ParentTo(root.h);
	b.h.ParentTo(root.h);
	g.h.ParentTo(a.h);
	root.h.RemoveFromHierarchy();
	EXPECT_EQ(root.h.GetChild(), nullptr);
	for (Node* n : {&a, &b}) {
		EXPECT_EQ(n->h.GetParent(), nullptr);
		// b was linked to a as its sibling under root, and that link has to go too, since a root
		// has no siblings.
		EXPECT_EQ(n->h.GetSibling(), nullptr);
	}
	EXPECT_EQ(Children(a), "g");  // grandchildren stay below their parent
}

TEST_F(HierarchyTest, LoopsAreRefused) {
	Node p('p'), a('a'), g('g');
	a.h.ParentTo(p.h);
	g.h.ParentTo(a.h);
	kuExpectAssert expect("a node cannot");
	// p would land below its own grandchild, then a below itself, and then p beside g, which would
	// make p a child of its own child a.
	p.h.ParentTo(g.h);
	a.h.ParentTo(a.h);
	p.h.MakeSiblingAfter(g.h);
	EXPECT_EQ(testCommon.warnings.size(), 3u);
	EXPECT_EQ(p.h.GetParent(), nullptr);
	EXPECT_EQ(Walk(p), "pag");
}

// No parent would unlink the follower of a root, so it would dangle once destroyed.
TEST_F(HierarchyTest, SiblingOfARootIsRefusedSoNoLinkDangles) {
	Node root('r'), child('c');
	child.h.ParentTo(root.h);
	{
		Node follower('f');
		follower.h.ParentTo(root.h);
		kuExpectAssert expect("a root has no siblings");
		follower.h.MakeSiblingAfter(root.h);
		EXPECT_EQ(testCommon.warnings.size(), 1u);
		EXPECT_EQ(follower.h.GetParent(), &root);  // left where it was
	}
	EXPECT_EQ(root.h.GetSibling(), nullptr);
	// The list read f c inside the block; the destructor of follower took it out again.
	EXPECT_EQ(Children(root), "c");
}

TEST_F(HierarchyTest, DestroyingANodeInTheMiddleKeepsTheTreeWhole) {
	Node p('p'), c('c');
	{
		Node m('m');
		m.h.ParentTo(p.h);
		c.h.ParentTo(m.h);
	}
	// Destroying m handed its child to p, just as RemoveFromHierarchy does.
	EXPECT_EQ(Children(p), "c");
	EXPECT_EQ(c.h.GetParent(), &p);
}

// A node whose parent link was damaged, which only a broken tree can show.
struct Damaged : public kuHierarchy<Node> {
	// Only the upward link is set, so the parent's list of children does not contain this node.
	void SetParentOnly(kuHierarchy<Node>* p) { parent = p; }
};

TEST_F(HierarchyTest, NodeMissingFromItsParentRaisesAnError) {
	Node p('p'), a('a');
	a.h.ParentTo(p.h);
	Damaged stray;
	stray.SetParentOnly(&p.h);
	EXPECT_THROW(stray.RemoveFromHierarchy(), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "kuHierarchy::GetPriorSibling: could not find node in parent's list of children");
	EXPECT_EQ(Children(p), "a");  // the real child is untouched
	// The destructor unlinks as well, and with the parent still set it would search p's list again
	// and raise the same error.
	stray.SetParentOnly(nullptr);
}

}  // namespace
