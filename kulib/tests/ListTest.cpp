/*
 * Checks the growing list and its fixed-size sibling: how capacity grows, which element operations
 * run, and what happens on bad indexes or when a list is handed to itself. Counted tallies
 * constructions, assignments and destructions in static counters, which the fixture resets before
 * each test and some tests reset midway to isolate one step. Nested lists, strings and script
 * values then show that growth hands over resources correctly, judged by unchanged pointers and
 * reference counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "swf/SWFScriptVar.h"
#include "tests/support/TestCommon.h"

namespace {

// Counts every way an element comes into being, changes and goes.
struct Counted {
	static int defaults, copies, copyAssigns, moveAssigns, destroys;
	static void Reset() { defaults = copies = copyAssigns = moveAssigns = destroys = 0; }
	// Assignments create no object and are left out. The int constructor counts under defaults, so
	// temporaries such as Counted(1) are included until destroyed.
	static int Live() { return defaults + copies - destroys; }

	int value = 0;
	Counted() { defaults++; }
	Counted(int v) : value(v) { defaults++; }
	// There is no move constructor, so constructing from a temporary would be counted here as a
	// copy.
	Counted(const Counted& o) : value(o.value) { copies++; }
	Counted& operator=(const Counted& o) {
		value = o.value;
		copyAssigns++;
		return *this;
	}
	Counted& operator=(Counted&& o) noexcept {
		value = o.value;
		// Marks the source as emptied, so a test that reads a moved-from element by mistake sees
		// -1 instead of a plausible value.
		o.value = -1;
		moveAssigns++;
		return *this;
	}
	~Counted() { destroys++; }
	bool operator==(const Counted& o) const { return value == o.value; }
};
int Counted::defaults, Counted::copies, Counted::copyAssigns, Counted::moveAssigns, Counted::destroys;

class ListTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		Counted::Reset();
	}
};

TEST_F(ListTest, NewListHoldsNothing) {
	kuList<int> list;
	EXPECT_EQ(list.Num(), 0);
	EXPECT_EQ(list.NumAllocated(), 0);
	EXPECT_EQ(list.Ptr(), nullptr);
	EXPECT_EQ(list.GetGranularity(), 16);
	EXPECT_EQ(list.GetMemTag(), TAG_KULIB_LIST);
	EXPECT_EQ((kuList<int, TAG_MENU_LIST>().GetMemTag()), TAG_MENU_LIST);
}

TEST_F(ListTest, AppendGrowsToTheNextMultipleOfTheGranularity) {
	struct Case {
		int granularity, presetCapacity, appends, capacity;
	};
	// Append rounds the needed size up to a multiple of the granularity, whatever the capacity
	// was: with 10 and capacity 25, the 26th element leads to 30.
	const Case cases[] = {
	    {16, 0, 1, 16},                      // first append allocates one step
	    {16, 0, 16, 16},                     // exactly full
	    {16, 0, 17, 32},  {10, 25, 26, 30},  // capacity 25 grows to 30, not 35
	    {16, 20, 21, 32},                    // capacity 20 grows to 32, not 36
	    {0, 0, 1, 16},                       // granularity 0 becomes 16
	    {0, 20, 21, 32},  {1, 0, 5, 5},
	};
	for (const Case& c : cases) {
		kuList<int> list;
		list.SetGranularity(c.granularity);
		if (c.presetCapacity > 0) {
			list.Resize(c.presetCapacity);
		}
		for (int i = 0; i < c.appends; i++) {
			EXPECT_EQ(list.Append(i * 3), i);
		}
		EXPECT_EQ(list.NumAllocated(), c.capacity) << c.granularity << " " << c.presetCapacity << " " << c.appends;
		EXPECT_EQ(list.Num(), c.appends);
		for (int i = 0; i < c.appends; i++) {
			ASSERT_EQ(list[i], i * 3);
		}
		// The zero is replaced in the list itself, so the getter reports 16 afterwards.
		if (c.granularity == 0) {
			EXPECT_EQ(list.GetGranularity(), 16);
		}
	}
}

TEST_F(ListTest, AllocGrowsByExactlyTheGranularity) {
	kuList<int> list;
	list.Resize(20);
	list.SetNum(20);
	// Unlike Append, Alloc adds the step to the current capacity without rounding: 20 + 16 is 36,
	// where Append would go to 32.
	list.Alloc() = 7;
	EXPECT_EQ(list.NumAllocated(), 36);
	EXPECT_EQ(list.Num(), 21);
	EXPECT_EQ(list[20], 7);

	kuList<int> fresh;
	fresh.Alloc() = 1;
	EXPECT_EQ(fresh.NumAllocated(), 16);
}

TEST_F(ListTest, AllocWithGranularityZeroDoesNotWritePastArray) {
	// empty and full lists alike: a zero step used to leave no room for the new slot
	kuList<int> empty(0);
	empty.Alloc() = 5;
	EXPECT_EQ(empty.Num(), 1);
	EXPECT_EQ(empty.NumAllocated(), 16);

	kuList<int> full;
	// SetNum allocates exactly three slots, so the next Alloc has to grow: 3 plus the replacement
	// step of 16 gives 19.
	full.SetNum(3);
	full.SetGranularity(0);
	full.Alloc() = 9;
	EXPECT_EQ(full.NumAllocated(), 19);
	EXPECT_EQ(full[3], 9);
}

TEST_F(ListTest, EveryCapacitySlotIsConstructedAndDestroyed) {
	{
		kuList<Counted> list;
		list.Append(Counted(1));
		// the temporary plus 16 slots; the element is assigned, never copy-constructed
		EXPECT_EQ(Counted::defaults, 17);
		EXPECT_EQ(Counted::copies, 0);
		EXPECT_EQ(Counted::copyAssigns, 1);
		// 17 constructed less the destroyed temporary: unused slots hold live objects too.
		EXPECT_EQ(Counted::Live(), 16);

		// Fills the list to exactly 16, so that the next Append is the one that grows.
		for (int i = 1; i < 16; i++) {
			list.Append(Counted(i + 1));
		}
		Counted::Reset();
		list.Append(Counted(17));
		// grow to 32: 32 new slots, 16 moved over, all 16 old slots destroyed
		EXPECT_EQ(Counted::defaults, 1 + 32);
		EXPECT_EQ(Counted::moveAssigns, 16);
		EXPECT_EQ(Counted::copyAssigns, 1);
		EXPECT_EQ(Counted::destroys, 16 + 1);
		for (int i = 0; i < 17; i++) {
			ASSERT_EQ(list[i].value, i + 1);
		}
		// Clears the counts just before the list goes out of scope, leaving its destructor alone
		// to be measured: 32 slots, though 17 are in use.
		Counted::Reset();
	}
	EXPECT_EQ(Counted::destroys, 32);
}

TEST_F(ListTest, AllocHandsOutTheSlotWithItsEarlierValue) {
	kuList<Counted> list;
	list.Append(Counted(42));
	// Setting the count to 0 destroys nothing and keeps the array, so the old 42 is still in slot
	// 0. Callers of Alloc must therefore set every field they depend on.
	list.SetNum(0);
	Counted::Reset();
	EXPECT_EQ(list.Alloc().value, 42);
	EXPECT_EQ(Counted::defaults + Counted::copies + Counted::copyAssigns, 0);
}

TEST_F(ListTest, InsertClampsTheIndexAndShiftsUp) {
	struct Case {
		int index;
		const char* expected;
	};
	// Indexes below 0 act as 0 and those above the count act as the count, so 100 appends. Index 1
	// moves 2 and 3 up before writing the 9.
	const Case cases[] = {{-5, "9123"}, {0, "9123"}, {1, "1923"}, {3, "1239"}, {100, "1239"}};
	for (const Case& c : cases) {
		kuList<int> list;
		for (int v : {1, 2, 3}) {
			list.Append(v);
		}
		list.Insert(9, c.index);
		std::string got;
		for (int v : list) {
			got += std::to_string(v);
		}
		EXPECT_EQ(got, c.expected) << c.index;
	}
}

TEST_F(ListTest, InsertIntoFullListGrowsLikeAppend) {
	kuList<int> list;
	list.SetGranularity(10);
	list.Resize(25);
	list.SetNum(25);
	list.Insert(-1, 0);
	// Rounded up to a multiple of 10, not 25 + 10.
	EXPECT_EQ(list.NumAllocated(), 30);
	EXPECT_EQ(list[0], -1);
	EXPECT_EQ(list.Num(), 26);
}

TEST_F(ListTest, ResizeAndSetNum) {
	kuList<int> list;
	for (int i = 0; i < 10; i++) {
		list.Append(i);
	}
	// A capacity below the count cuts the list, dropping elements 4 to 9.
	list.Resize(4);
	EXPECT_EQ(list.NumAllocated(), 4);
	EXPECT_EQ(list.Num(), 4);
	EXPECT_EQ(list[3], 3);

	// Resizing to 0 frees the array but leaves the granularity for later growth.
	list.Resize(0);
	EXPECT_EQ(list.NumAllocated(), 0);
	EXPECT_EQ(list.Num(), 0);
	EXPECT_EQ(list.Ptr(), nullptr);
	EXPECT_EQ(list.GetGranularity(), 16);

	// no granularity rounding, new slots hold default values
	kuList<Counted> counted;
	counted.SetNum(5);
	EXPECT_EQ(counted.NumAllocated(), 5);
	EXPECT_EQ(counted.Num(), 5);
	for (const Counted& c : counted) {
		EXPECT_EQ(c.value, 0);
	}
	// Lowering the count keeps the capacity, so shrinking never moves the elements.
	counted.SetNum(2);
	EXPECT_EQ(counted.NumAllocated(), 5);
}

TEST_F(ListTest, FindIndexAndAddUnique) {
	kuList<int> list;
	EXPECT_EQ(list.FindIndex(3), -1);
	EXPECT_EQ(list.Find(3), nullptr);
	for (int v : {5, 3, 3, 8}) {
		list.Append(v);
	}
	// With duplicates the first match wins, here index 1 of the two 3s.
	EXPECT_EQ(list.FindIndex(3), 1);
	// Find returns a pointer into the array itself, which growth would leave dangling.
	EXPECT_EQ(list.Find(8), &list[3]);
	EXPECT_EQ(list.AddUnique(8), 3);
	EXPECT_EQ(list.Num(), 4);
	EXPECT_EQ(list.AddUnique(1), 4);
	EXPECT_EQ(list.Num(), 5);
}

TEST_F(ListTest, AssignmentCopiesCapacityGranularityAndTag) {
	kuList<Counted> a(7);
	for (int i = 0; i < 3; i++) {
		a.Append(Counted(i));
	}
	Counted::Reset();
	kuList<Counted> b;
	b.Append(Counted(99));
	// b gives up its own 16 slots and granularity and takes 7 of both from a. Just the three
	// elements in use are copied, not all seven slots.
	b = a;
	EXPECT_EQ(b.Num(), 3);
	EXPECT_EQ(b.NumAllocated(), 7);
	EXPECT_EQ(b.GetGranularity(), 7);
	EXPECT_EQ(b.GetMemTag(), TAG_KULIB_LIST);
	EXPECT_EQ(b[2].value, 2);
	EXPECT_NE(b.Ptr(), a.Ptr());
	EXPECT_EQ(Counted::copyAssigns, 1 + 3);  // b's own append, then elements 0..2 only

	const auto& same = b;  // through a reference: compilers warn on a plain self-assignment
	b = same;              // self-assignment keeps the contents
	EXPECT_EQ(b.Num(), 3);
	EXPECT_EQ(b[1].value, 1);

	kuList<Counted> c(a);
	EXPECT_EQ(c.NumAllocated(), 7);
	EXPECT_EQ(c[0].value, 0);
}

TEST_F(ListTest, GrowingHandsNestedArraysOver) {
	kuList<kuList<int>> rows;
	rows.Alloc().Append(1);
	// The address of row 0's array is noted before growth. The 17th row forces a move to 32 slots,
	// and the address can stay the same only if the row hands its array over.
	const int* inner = rows[0].Ptr();
	for (int i = 1; i < 17; i++) {
		rows.Alloc().Append(i);
	}
	ASSERT_EQ(rows.NumAllocated(), 32);
	EXPECT_EQ(rows[0].Ptr(), inner);  // moved, not copied
	EXPECT_EQ(rows[16][0], 16);

	kuList<kuList<int>> taken(std::move(rows));
	// The source of a move is left as an empty list without an array.
	EXPECT_EQ(rows.Num(), 0);
	EXPECT_EQ(rows.NumAllocated(), 0);
	EXPECT_EQ(rows.Ptr(), nullptr);
	EXPECT_EQ(taken[0].Ptr(), inner);
}

TEST_F(ListTest, AppendOfOwnElementWhileFullCopiesBeforeGrowing) {
	// growing frees the array the argument lives in
	kuList<kuList<int>> rows;
	for (int i = 0; i < 16; i++) {
		rows.Alloc().Append(i);
	}
	// The list is full and the argument refers to one of its own slots, so the value must be saved
	// before the old array is freed.
	rows.Append(rows[3]);
	ASSERT_EQ(rows.Num(), 17);
	EXPECT_EQ(rows[16][0], 3);
	EXPECT_EQ(rows[3][0], 3);

	kuList<kuList<int>> more;
	for (int i = 0; i < 16; i++) {
		more.Alloc().Append(i);
	}
	// Here the argument is threatened twice, by the growth and by the shift that makes room at
	// index 0. Old element 15 ends up at index 16 with its value intact.
	more.Insert(more[15], 0);
	EXPECT_EQ(more[0][0], 15);
	EXPECT_EQ(more[16][0], 15);
	EXPECT_EQ(more[1][0], 0);

	kuList<int> self;
	for (int i = 0; i < 10; i++) {
		self.Append(i);
	}
	// Ten more elements exceed the 16 slots, so the source array is replaced partway through. The
	// count must be taken at the start, since it grows with each element added.
	self.Append(self);
	ASSERT_EQ(self.Num(), 20);
	EXPECT_EQ(self[19], 9);
}

TEST_F(ListTest, RemovalKeepsCapacity) {
	kuList<int> list;
	for (int v : {0, 1, 2, 3, 4}) {
		list.Append(v);
	}
	// RemoveIndex closes the gap and keeps the order. RemoveIndexFast moves the last element into
	// the gap instead, which is cheaper but reorders the list.
	EXPECT_TRUE(list.RemoveIndex(1));      // 0 2 3 4
	EXPECT_TRUE(list.RemoveIndexFast(0));  // 4 2 3
	EXPECT_TRUE(list.Remove(3));           // 4 2
	EXPECT_FALSE(list.Remove(7));
	ASSERT_EQ(list.Num(), 2);
	EXPECT_EQ(list[0], 4);
	EXPECT_EQ(list[1], 2);
	EXPECT_EQ(list.NumAllocated(), 16);
	// The removed element is itself the last one, so there is nothing to move.
	EXPECT_TRUE(list.RemoveIndexFast(1));
	EXPECT_EQ(list.Num(), 1);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(ListTest, OutOfRangeUseIsAsserted) {
	kuList<int> list;
	list.Append(1);
	list.Append(2);
	// Declared without a text, it accepts any assertion and counts them. Four are expected: two
	// removals, one index and one negative count.
	kuExpectAssert expect;
	EXPECT_FALSE(list.RemoveIndex(2));
	EXPECT_FALSE(list.RemoveIndexFast(-1));
	EXPECT_EQ(list.Num(), 2);
	// inside the capacity, so only the assertion can see it
	(void)list[5];
	// A negative count is asserted and then treated as 0.
	list.SetNum(-3);
	EXPECT_EQ(list.Num(), 0);
	EXPECT_EQ(expect.Count(), 4);
	ASSERT_EQ(testCommon.warnings.size(), 4u);
	for (const std::string& w : testCommon.warnings) {
		EXPECT_NE(w.find("ASSERTION FAILED! kulib/containers/List.h("), std::string::npos) << w;
	}
}

TEST_F(ListTest, SwapExchangesEverything) {
	kuList<int> a(4), b;
	a.Append(1);
	b.Append(2);
	b.Append(3);
	a.Swap(b);
	// Granularity travels with the contents, so a now has b's default of 16 and b has the 4.
	EXPECT_EQ(a.Num(), 2);
	EXPECT_EQ(a.GetGranularity(), 16);
	EXPECT_EQ(b.Num(), 1);
	EXPECT_EQ(b.NumAllocated(), 4);
	EXPECT_EQ(b[0], 1);
}

TEST_F(ListTest, StringElementsKeepTheirTextThroughGrowth) {
	kuList<kuStr> list;
	for (int i = 0; i < 40; i++) {
		// va returns a rotating shared buffer, so the list has to keep its own copy of the text.
		list.Append(va("a string long enough to live on the heap, number %d", i));
	}
	// 40 strings pass through 16 and 32 slots and settle at 48.
	EXPECT_EQ(list.NumAllocated(), 48);
	for (int i = 0; i < 40; i++) {
		ASSERT_EQ(list[i], va("a string long enough to live on the heap, number %d", i));
	}
	EXPECT_EQ(list.FindIndex("a string long enough to live on the heap, number 7"), 7);
	list.Append("Case");
	list.Append("case");
	EXPECT_EQ(list.FindIndex("case"), 41);  // equality is case-sensitive
	EXPECT_EQ(list.AddUnique("CASE"), 42);
	list.Insert("front", 0);
	EXPECT_EQ(list[0], "front");
	EXPECT_EQ(list[1], "a string long enough to live on the heap, number 0");
	EXPECT_TRUE(list.RemoveIndex(0));
	EXPECT_EQ(list[0], "a string long enough to live on the heap, number 0");
}

TEST_F(ListTest, GrowingHandsStringStorageOver) {
	kuList<kuStr> list;
	list.Append("a string long enough to live on the heap");
	// Compared after the growth: an equal pointer proves that the heap text changed hands without
	// being copied.
	const char* text = list[0].c_str();
	for (int i = 1; i < 17; i++) {
		list.Append("short");
	}
	ASSERT_EQ(list.NumAllocated(), 32);
	EXPECT_EQ(list[0].c_str(), text);  // moved, not copied
	EXPECT_EQ(list[0], "a string long enough to live on the heap");
	EXPECT_EQ(list[16], "short");

	// moving into a string on a fixed buffer copies and cuts as assignment does
	kuStrStatic<8> fixed;
	kuStr heap("another string long enough for the heap");
	kuExpectAssert expect("amount <= GetAlloced()");
	// The fixed string cannot adopt the heap pointer, so it copies what fits: 7 characters and the
	// terminator in 8 bytes.
	fixed = std::move(heap);
	EXPECT_EQ(fixed.Length(), 7);
	EXPECT_TRUE(fixed.IsStatic());
	testCommon.Clear();  // the cut asserts
}

TEST_F(ListTest, ScriptValuesKeepTheirReferencesThroughGrowthAndRelease) {
	kuSWFScriptVar shared("shared text");
	// A plain pointer that holds no reference. It stays valid to the end because shared outlives
	// the list.
	kuSWFScriptString* record = shared.GetStringRecord();
	ASSERT_NE(record, nullptr);
	{
		kuList<kuSWFScriptVar> values;
		EXPECT_TRUE(values.Alloc().IsUndefined());
		// Starting from 4 slots, the loop grows the list twice, to 20 and then 36. A reference
		// lost or doubled on the way would show in the count.
		values.Resize(4);
		for (int i = 0; i < 20; i++) {
			values.Alloc() = shared;
		}
		EXPECT_EQ(values.Num(), 21);
		// One for shared and 20 for the assigned values. Element 0 is still undefined and holds
		// none.
		EXPECT_EQ(record->GetRefCount(), 21);
		values.Resize(10);  // drops eleven holders
		// Elements 1 to 9 and shared remain, which makes 10.
		EXPECT_EQ(record->GetRefCount(), 10);
		EXPECT_EQ(values[9].GetStringRecord(), record);
		// Overwriting the value with another type releases its string.
		values[9].SetInteger(3);
		EXPECT_EQ(record->GetRefCount(), 9);
	}
	EXPECT_EQ(record->GetRefCount(), 1);
}

TEST_F(ListTest, StaticListIgnoresAppendWhenFull) {
	kuStaticList<int, 3> list;
	EXPECT_EQ(list.Append(1), 0);
	EXPECT_EQ(list.AddUnique(2), 1);
	EXPECT_EQ(list.AddUnique(2), 1);
	EXPECT_EQ(list.Append(3), 2);
	// A full static list reports -1 without asserting, so callers have to check the result.
	EXPECT_EQ(list.Append(4), -1);
	// AddUnique searches first, so -1 comes back for a new value alone; one already present would
	// still give its index.
	EXPECT_EQ(list.AddUnique(5), -1);
	EXPECT_EQ(list.Num(), 3);
	EXPECT_EQ(list[2], 3);
	EXPECT_TRUE(list.RemoveIndex(0));
	EXPECT_EQ(list[0], 2);
	EXPECT_EQ(list.Num(), 2);
	EXPECT_EQ(list.FindIndex(3), 1);
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace
