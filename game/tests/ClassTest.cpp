// The class registry: records built in any order, numbering, lookups, the
// factories, event maps, the Spawn chain, object memory and the two listings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/GameTestSupport.h"
#include "tests/support/TestCommon.h"

namespace {

// ---- test classes, registered by static initialisation ----------------------

std::vector<std::string> spawned;
// Test objects are made by the registry and their functions run through it, so a test learns what
// ran, and in which order, from these two file-wide logs. SetUp empties both; a test that checks
// several calls one by one clears them in between.
std::vector<std::string> handled;

const kuEventDef EV_TestPing("testPing");
const kuEventDef EV_TestPong("testPong", "d");
const kuEventDef EV_TestPingAgain("testPing");  // shares testPing's number

// The classes form one line of descent, kuClass, TestBase, TestPlain, TestOverride, with
// TestAligned on a branch beside it. The handlers are plain member functions: one of the same name
// in a subclass hides the base's, so which of them runs depends on the event map of the object's
// class.
class TestBase : public kuClass {
public:
	CLASS_PROTOTYPE(TestBase);
	void Spawn() { spawned.push_back("TestBase"); }
	void Event_Ping() { handled.push_back("TestBase::Ping"); }
	void Event_Pong(int) { handled.push_back("TestBase::Pong"); }
};

// No table and no Spawn of its own.
class TestPlain : public TestBase {
public:
	// Having no Spawn here means the name resolves to TestBase::Spawn, so two neighbouring records
	// lead to one function. The Spawn test relies on this to show that it runs once.
	CLASS_PROTOTYPE(TestPlain);
};

class TestOverride : public TestPlain {
public:
	CLASS_PROTOTYPE(TestOverride);
	void Spawn() { spawned.push_back("TestOverride"); }
	void Event_Ping() { handled.push_back("TestOverride::Ping"); }
	// Registered in the second row for a number the first row already took. If the later row won,
	// this name would turn up in the log.
	void Event_Other() { handled.push_back("TestOverride::Other"); }
};

// A member that needs the heap's 16-byte alignment.
class TestAligned : public kuClass {
public:
	CLASS_PROTOTYPE(TestAligned);
	// The alignment also rounds the size of the class up to a multiple of 16.
	alignas(16) float vector[4];
};

CLASS_DECLARATION(kuClass, TestBase)
EVENT(EV_TestPing, TestBase::Event_Ping)
EVENT(EV_TestPong, TestBase::Event_Pong)
END_CLASS

CLASS_DECLARATION(TestBase, TestPlain)
END_CLASS

// The first row of a table wins over a later one for the same number.
CLASS_DECLARATION(TestPlain, TestOverride)
EVENT(EV_TestPingAgain, TestOverride::Event_Ping)
EVENT(EV_TestPing, TestOverride::Event_Other)
END_CLASS

CLASS_DECLARATION(kuClass, TestAligned)
END_CLASS

class ClassTest : public testing::Test {
protected:
	// Some tests shut the registry down and start it again. Checking first keeps the next test
	// from depending on how the previous one left it.
	void SetUp() override {
		if (!kuClass::IsInitialized()) {
			kuClass::Init();
		}
		// Cleared after Init, whose own messages would otherwise sit in front of what a test
		// expects to be printed.
		testCommon.Clear();
		spawned.clear();
		handled.clear();
	}
};

// ---- building the tree in any order ---------------------------------------------

// Records made at run time, as static initialisation makes them; each entry
// names its superclass.
struct recordSpec_t {
	const char* name;
	// The superclass is given by name, so a record can be built before the one it descends from. A
	// name that matches no record, such as "NULL", makes the class a root.
	const char* super;
};
// Two separate trees: TreeA hangs under the real kuClass and holds TreeB, TreeC and, below TreeB,
// TreeD; TreeR is a root of its own with TreeS under it.
const recordSpec_t treeSpec[] = {
    {"TreeA", "kuClass"}, {"TreeB", "TreeA"}, {"TreeC", "TreeA"},
    {"TreeD", "TreeB"},   {"TreeR", "NULL"},  {"TreeS", "TreeR"},
};
const int NUM_TREE = sizeof(treeSpec) / sizeof(treeSpec[0]);

// Everything is kept by class name, because the records are built anew for each order and their
// addresses and pointers cannot be compared between builds.
struct treeResult_t {
	std::map<std::string, std::string> supers;
	std::map<std::string, int> nums;
	std::map<std::string, int> last;
	std::vector<std::string> isA;  // every pair x, y with x "is a" y
	// The comparison of isA depends on the order of its entries. That works because BuildInOrder
	// fills it by position in treeSpec and not by the order of construction.
	bool operator==(const treeResult_t& o) const {
		return supers == o.supers && nums == o.nums && last == o.last && isA == o.isA;
	}
};

// Builds the records in the given order, lets Init link and number them, and copies the result
// out. The order must hold each index from 0 to NUM_TREE - 1, since a slot left empty would be
// dereferenced below.
treeResult_t BuildInOrder(const std::vector<int>& order) {
	kuClass::Shutdown();
	// A record's slot is its index in treeSpec whatever the order it was built in, which keeps the
	// reading loops the same for all orders.
	std::vector<std::unique_ptr<kuTypeInfo>> records(NUM_TREE);
	for (int i : order) {
		records[i] = std::make_unique<kuTypeInfo>(treeSpec[i].name, treeSpec[i].super, nullptr, nullptr,
		                                          &kuClass::Spawn, &kuClass::Save, &kuClass::Restore);
	}
	kuClass::Init();
	treeResult_t r;
	for (int i = 0; i < NUM_TREE; i++) {
		const kuTypeInfo* t = records[i].get();
		// A root has no name to copy, and a string cannot be built from null, so "-" stands for
		// "no superclass".
		r.supers[t->classname] = t->superType != nullptr ? t->superType->classname : "-";
		r.nums[t->classname] = t->typeNum;
		r.last[t->classname] = t->lastDescendant;
		for (int j = 0; j < NUM_TREE; j++) {
			if (t->IsType(*records[j])) {
				r.isA.push_back(std::string(t->classname) + " " + records[j]->classname);
			}
		}
		// The names sort so that TreeA to TreeD come before "TreeR" and are the ones below
		// kuClass; TreeR and TreeS do not, and must not count as kuClass.
		EXPECT_TRUE(t->IsType(kuClass::Type) == (std::string(t->classname) < "TreeR")) << t->classname;
	}
	// The order matters: the registry lets go while the records still exist, then they are
	// destroyed, and the last Init numbers the classes that remain, ready for the next test.
	kuClass::Shutdown();
	records.clear();
	kuClass::Init();
	return r;
}

TEST_F(ClassTest, EveryConstructionOrderGivesTheSameTree) {
	std::vector<int> order(NUM_TREE);
	for (int i = 0; i < NUM_TREE; i++) {
		order[i] = i;
	}
	// The identity order is the reference, and being sorted it is also the first permutation, so
	// the loop at the end covers the other 719 of the 720.
	const treeResult_t first = BuildInOrder(order);

	// Children are linked each ahead of the earlier: C, the later name, comes first.
	EXPECT_EQ(first.supers.at("TreeD"), "TreeB");
	EXPECT_EQ(first.supers.at("TreeR"), "-");
	// With TreeA at n the pre-order walk gives TreeC n + 1, TreeB n + 2 and TreeD n + 3. TreeA's
	// range therefore ends at n + 3, TreeB's too, and the childless TreeC's range ends at itself.
	EXPECT_EQ(first.nums.at("TreeC"), first.nums.at("TreeA") + 1);
	EXPECT_EQ(first.nums.at("TreeB"), first.nums.at("TreeA") + 2);
	EXPECT_EQ(first.nums.at("TreeD"), first.nums.at("TreeA") + 3);
	EXPECT_EQ(first.last.at("TreeA"), first.nums.at("TreeD"));
	EXPECT_EQ(first.last.at("TreeB"), first.nums.at("TreeD"));
	EXPECT_EQ(first.last.at("TreeC"), first.nums.at("TreeC"));
	EXPECT_EQ(first.nums.at("TreeS"), first.nums.at("TreeR") + 1);
	EXPECT_EQ(first.last.at("TreeR"), first.nums.at("TreeS"));
	const std::vector<std::string> isA = {"TreeA TreeA", "TreeB TreeA", "TreeB TreeB", "TreeC TreeA",
	                                      "TreeC TreeC", "TreeD TreeA", "TreeD TreeB", "TreeD TreeD",
	                                      "TreeR TreeR", "TreeS TreeR", "TreeS TreeS"};
	EXPECT_EQ(first.isA, isA);

	int orders = 0;
	// The loop ends when next_permutation wraps round to the sorted order. An order that differs
	// stops the test at once, with its count in the message.
	while (std::next_permutation(order.begin(), order.end())) {
		ASSERT_TRUE(BuildInOrder(order) == first) << "order " << orders;
		orders++;
	}
}

// Checks on the real classes what a subclass test by number range needs: numbers without gaps from
// 0, and each class's range nested in its superclass's.
TEST_F(ClassTest, NumbersFollowThePreOrderWalk) {
	ASSERT_TRUE(kuClass::IsInitialized());
	const int num = kuClass::GetNumTypes();
	for (int k = 0; k < num; k++) {
		const kuTypeInfo* t = kuClass::GetType(k);
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(t->typeNum, k);
		EXPECT_GE(t->lastDescendant, k);
		if (t->superType != nullptr) {
			// within the superclass's range
			EXPECT_GT(t->typeNum, t->superType->typeNum);
			EXPECT_LE(t->lastDescendant, t->superType->lastDescendant);
		}
		// The way back from name to record; two records of one name would fail here for one of
		// them.
		EXPECT_EQ(kuClass::GetClass(t->classname), t);
	}
	EXPECT_EQ(kuClass::GetType(-1), nullptr);
	EXPECT_EQ(kuClass::GetType(num), nullptr);
	EXPECT_EQ(kuClass::GetClass("TestMissing"), nullptr);
	EXPECT_EQ(kuClass::GetClass("testbase"), nullptr);  // names are case-sensitive

	// The smallest number of bits whose range reaches past num: for 7 types it is 3, for 8 it is
	// 4, since 1 << 3 is still not above 8.
	int bits = 0;
	while ((1 << bits) <= num) {
		bits++;
	}
	EXPECT_EQ(kuClass::GetTypeNumBits(), bits);

	// The question runs one way: a subclass is of its ancestor's type at any distance, the
	// ancestor is not of the subclass's, and classes on different branches are unrelated.
	EXPECT_TRUE(TestOverride::Type.IsType(TestBase::Type));
	EXPECT_TRUE(TestOverride::Type.IsType(kuClass::Type));
	EXPECT_FALSE(TestBase::Type.IsType(TestOverride::Type));
	EXPECT_FALSE(TestAligned::Type.IsType(TestBase::Type));
	EXPECT_FALSE(kuEntity::Type.IsType(TestBase::Type));
}

TEST_F(ClassTest, LookupsBeforeInit) {
	kuClass::Shutdown();
	// The static records stay known by name after Shutdown; it is the numbers that are gone.
	EXPECT_EQ(kuClass::GetClass("TestPlain"), &TestPlain::Type);
	EXPECT_EQ(kuClass::GetClass("TestMissing"), nullptr);
	// every record is number 0 until numbered: the walk finds the first
	const kuTypeInfo* first = kuClass::GetType(0);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->typeNum, 0);
	EXPECT_EQ(kuClass::GetType(1), nullptr);
	EXPECT_EQ(kuClass::GetNumTypes(), 0);

	testCommon.Clear();
	kuClass::ListClasses_f(kuCmdArgs());
	EXPECT_NE(testCommon.prints.find("...0 classes"), std::string::npos);

	// Creating by name does not depend on the numbering either.
	kuClass* object = kuClass::CreateInstance("TestPlain");
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->GetType(), &TestPlain::Type);
	delete object;

	testCommon.Clear();
	kuClass::Init();
	// Searching backwards from position 0 can match only at position 0, so this asks whether the
	// text begins with these words.
	EXPECT_EQ(testCommon.prints.rfind("Initializing class hierarchy\n...", 0), 0u);
	EXPECT_NE(testCommon.prints.find(" classes, "), std::string::npos);
	testCommon.Clear();
	// A second Init must leave the numbered tree alone and print nothing but these two lines.
	kuClass::Init();
	EXPECT_EQ(testCommon.prints, "Initializing class hierarchy\n...already initialized\n");
}

TEST_F(ClassTest, Factories) {
	const struct {
		const char* name;
		const char* error;  // null: a concrete class
	} cases[] = {
	    {"kuClass", "Cannot instanciate abstract class kuClass."},
	    {"kuEntity", nullptr},
	    {"TestBase", nullptr},
	    {"TestOverride", nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Counts are compared with a starting value, as other objects may be alive already.
		const int objects = kuClass::NumObjects();
		if (c.error != nullptr) {
			EXPECT_EQ(Error([&] { kuClass::CreateInstance(c.name); }), c.error);
			EXPECT_EQ(kuClass::NumObjects(), objects);
			continue;
		}
		kuClass* object = kuClass::CreateInstance(c.name);
		ASSERT_NE(object, nullptr);
		EXPECT_STREQ(object->GetClassname(), c.name);
		EXPECT_EQ(kuClass::NumObjects(), objects + 1);
		delete object;
	}
	EXPECT_EQ(kuClass::CreateInstance("TestMissing"), nullptr);

	// Out of memory: no object, nothing counted.
	const int objects = kuClass::NumObjects();
	const int used = kuClass::MemUsed();
	// Armed for the next allocation and disarmed with 0 straight after the call, so that the
	// failure hits the object and nothing later.
	Mem_TestFailAllocation(1);
	EXPECT_EQ(kuClass::CreateInstance("TestBase"), nullptr);
	Mem_TestFailAllocation(0);
	EXPECT_EQ(kuClass::NumObjects(), objects);
	EXPECT_EQ(kuClass::MemUsed(), used);
}

// The size word once put every object 4 bytes past the heap's 16-byte boundary.
TEST_F(ClassTest, ObjectsKeepTheHeapsAlignment) {
	const int objects = kuClass::NumObjects();
	const int used = kuClass::MemUsed();
	std::vector<kuClass*> list;
	// Several objects, because a single one could land on a 16-byte boundary by chance.
	for (int i = 0; i < 8; i++) {
		TestAligned* object = static_cast<TestAligned*>(kuClass::CreateInstance("TestAligned"));
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(object->vector) % 16, 0u);
		object->vector[0] = 1.0f;
		list.push_back(object);
	}
	EXPECT_EQ(kuClass::NumObjects(), objects + 8);
	// Each object is charged 16 bytes beyond its own size. Room of a full 16 bytes in front of it
	// is what keeps the object on the heap's boundary.
	EXPECT_EQ(kuClass::MemUsed(), used + 8 * static_cast<int>(sizeof(TestAligned) + 16));

	testCommon.Clear();
	kuClass::DisplayInfo_f(kuCmdArgs());
	char expected[128];
	snprintf(expected, sizeof(expected), "Class memory status: %i bytes allocated in %i objects\n", kuClass::MemUsed(),
	         kuClass::NumObjects());
	EXPECT_EQ(testCommon.prints, expected);

	// Deleting through the base pointer must take off the same amount that creating added, or the
	// totals drift.
	for (kuClass* object : list) {
		delete object;
	}
	EXPECT_EQ(kuClass::NumObjects(), objects);
	EXPECT_EQ(kuClass::MemUsed(), used);
}

TEST_F(ClassTest, EventMapsAreSharedOwnedAndOverridden) {
	// no table of its own: the superclass's map
	EXPECT_FALSE(TestPlain::Type.ownsEventMap);
	// The same pointer, not an equal copy: TestPlain borrows the map, which is why it must not
	// count as its owner.
	EXPECT_EQ(TestPlain::Type.eventMap, TestBase::Type.eventMap);
	EXPECT_TRUE(TestBase::Type.ownsEventMap);
	EXPECT_TRUE(TestOverride::Type.ownsEventMap);
	EXPECT_TRUE(kuClass::Type.ownsEventMap);
	EXPECT_EQ(EV_TestPing.GetEventNum(), EV_TestPingAgain.GetEventNum());

	const struct {
		const char* cls;
		const kuEventDef* ev;
		const char* expected;  // empty: no handler
	} cases[] = {
	    {"TestBase", &EV_TestPing, "TestBase::Ping"},       {"TestPlain", &EV_TestPing, "TestBase::Ping"},
	    {"TestPlain", &EV_TestPingAgain, "TestBase::Ping"}, {"TestOverride", &EV_TestPing, "TestOverride::Ping"},
	    {"TestOverride", &EV_TestPong, "TestBase::Pong"},   {"TestAligned", &EV_TestPing, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.cls) + " " + c.ev->GetName());
		kuClass* object = kuClass::CreateInstance(c.cls);
		ASSERT_NE(object, nullptr);
		handled.clear();
		// The empty text serves as the flag for "no handler", and both RespondsTo and ProcessEvent
		// have to agree with it.
		const bool responds = c.expected[0] != 0;
		EXPECT_EQ(object->RespondsTo(*c.ev), responds);
		if (c.ev->GetNumArgs() == 0) {
			EXPECT_EQ(object->ProcessEvent(c.ev), responds);
		} else {
			// testPong carries one argument and has to be called with one. The handler does not
			// look at the 7.
			EXPECT_EQ(object->ProcessEvent(c.ev, 7), responds);
		}
		// Comparing the whole log also catches a base handler that ran in addition to the
		// overriding one.
		EXPECT_EQ(handled, responds ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
		delete object;
	}
}

// A root-level class with no table still gets a map of its own, all empty.
TEST_F(ClassTest, RootLevelClassOwnsAnEmptyMap) {
	kuClass::Shutdown();
	{
		// The superclass name matches no record. This record lives in the inner block, so the
		// registry must be shut down before the block ends and started again after it.
		kuTypeInfo root("TreeLonely", "NoSuchClass", nullptr, nullptr, &kuClass::Spawn, &kuClass::Save,
		                &kuClass::Restore);
		kuClass::Init();
		EXPECT_EQ(root.superType, nullptr);
		EXPECT_TRUE(root.ownsEventMap);
		ASSERT_NE(root.eventMap, nullptr);
		// The map has a slot for each event number, whether or not the class handles that event.
		for (int i = 0; i < kuEventDef::NumEventCommands(); i++) {
			EXPECT_EQ(root.eventMap[i], nullptr);
		}
		EXPECT_FALSE(root.RespondsTo(EV_Remove));
		testCommon.Clear();
		kuClass::ListClasses_f(kuCmdArgs());
		char line[128];
		// The listing shows the superclass name as it was given, although it led to no record.
		snprintf(line, sizeof(line), "%-24s %-24s %6d %6d\n", "TreeLonely", "NoSuchClass", root.typeNum, 0);
		EXPECT_NE(testCommon.prints.find(line), std::string::npos);
		kuClass::Shutdown();
	}
	kuClass::Init();
}

TEST_F(ClassTest, SpawnRunsEachDistinctFunctionOnceFromTheRoot) {
	kuClass* plain = kuClass::CreateInstance("TestPlain");
	plain->CallSpawn();
	EXPECT_EQ(spawned, std::vector<std::string>({"TestBase"}));
	spawned.clear();
	kuClass* over = kuClass::CreateInstance("TestOverride");
	over->CallSpawn();
	// TestPlain stands between the two and adds no third entry, as it leads to the same function
	// as TestBase.
	EXPECT_EQ(spawned, std::vector<std::string>({"TestBase", "TestOverride"}));
	delete plain;
	delete over;
}

TEST_F(ClassTest, ListClassesPrintsEveryRecord) {
	testCommon.Clear();
	kuClass::ListClasses_f(kuCmdArgs());
	const std::string& out = testCommon.prints;
	char header[128];
	snprintf(header, sizeof(header), "%-24s %-24s %-6s %-6s\n", "Classname", "Superclass", "Type", "Subclasses");
	EXPECT_EQ(out.rfind(std::string(header) + std::string(70, '-') + "\n", 0), 0u);
	// every descendant counts, not only the direct children
	char line[128];
	// The 2 is TestPlain and, one level further down, TestOverride.
	snprintf(line, sizeof(line), "%-24s %-24s %6d %6d\n", "TestBase", "kuClass", TestBase::Type.typeNum, 2);
	EXPECT_NE(out.find(line), std::string::npos);
	snprintf(line, sizeof(line), "%-24s %-24s %6d %6d\n", "TestOverride", "TestPlain", TestOverride::Type.typeNum, 0);
	EXPECT_NE(out.find(line), std::string::npos);
	// kuClass has number 0 and the rest of its tree follows without gaps, so its last descendant's
	// number is also the count of its descendants.
	snprintf(line, sizeof(line), "%-24s %-24s %6d %6d\n", "kuClass", "NULL", 0, kuClass::Type.lastDescendant);
	EXPECT_NE(out.find(line), std::string::npos);
	const std::string end = "..." + std::to_string(kuClass::GetNumTypes()) + " classes";
	// The count has to be the very end of the text, with no newline after it.
	EXPECT_EQ(out.substr(out.size() - end.size()), end);
	// name order
	EXPECT_LT(out.find("\nTestAligned "), out.find("\nTestBase "));
	// Capitals sort before small letters, which puts kuClass behind the Test classes; ignoring
	// case would turn this round. The newline and the blank around each name tie the search to a
	// whole name at the start of a line.
	EXPECT_LT(out.find("\nTestPlain "), out.find("\nkuClass "));
}

}  // namespace
