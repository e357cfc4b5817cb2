/*
 * Checks the quicksort template and the record comparators built on it. The first tests sort
 * tagged ints with a comparator that counts its calls, so they can see order, the fate of ties,
 * lost elements and cost. The later ones run small arrays or lists through the comparators for
 * paths, video modes, saves, servers and other records, and compare the result with an order
 * written out by hand. Their inputs are chosen so that a wrong key, a narrowed difference or a
 * wrong sign changes that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kulib/Dict.h"
#include "kulib/containers/List.h"
#include "kulib/containers/Sort.h"
#include "renderer/GLSLUniform.h"
#include "renderer/models/PreloadSort.h"
#include "swf/SWFDisplayEntry.h"
#include "swf/SWFEarVert.h"
#include "sys/SaveGameDetails.h"
#include "sys/ServerInfo.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "ui/TimeLineEvent.h"

namespace {

// Ints with a tag so ties show which element went where; counts comparisons.
struct Item {
	// The tag is the element's index in the input and takes no part in the comparison.
	int key;
	int tag;
};
struct ItemSort : public kuSort_Quick<Item, ItemSort> {
	// Mutable because Compare is const. The count can be read only when the sort is run on a named
	// object, not on a temporary.
	mutable long compares = 0;
	int Compare(const Item& a, const Item& b) const {
		compares++;
		// A negative result puts a first. The subtraction cannot overflow with the keys used here,
		// which lie between 0 and 999999.
		return a.key - b.key;
	}
};

std::vector<Item> Items(const std::vector<int>& keys) {
	std::vector<Item> out;
	for (size_t i = 0; i < keys.size(); i++) {
		out.push_back({keys[i], static_cast<int>(i)});
	}
	return out;
}

// Equal neighbours pass, and so do empty and single-element vectors. This looks at order alone; it
// does not notice an element lost or doubled.
bool Sorted(const std::vector<Item>& items) {
	for (size_t i = 1; i < items.size(); i++) {
		if (items[i - 1].key > items[i].key) {
			return false;
		}
	}
	return true;
}

class SortTest : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(SortTest, EmptyAndSingleElementAreLeftAlone) {
	ItemSort sort;
	sort.Sort(nullptr, 0);
	EXPECT_EQ(sort.compares, 0);
	Item one{7, 0};
	sort.Sort(&one, 1);
	EXPECT_EQ(one.key, 7);
	EXPECT_EQ(sort.compares, 0);
}

TEST_F(SortTest, EveryOrderOfUpToSixElements) {
	for (int n = 2; n <= 6; n++) {
		std::vector<int> keys(n);
		for (int i = 0; i < n; i++) {
			keys[i] = i;
		}
		// The keys start ascending, so next_permutation visits all n! orders before it returns
		// false, 720 of them for n = 6. Each round sorts a copy, because next_permutation has to
		// continue from the unsorted keys.
		do {
			std::vector<Item> items = Items(keys);
			ItemSort().Sort(items.data(), n);
			ASSERT_TRUE(Sorted(items)) << n;
		} while (std::next_permutation(keys.begin(), keys.end()));
	}
}

TEST_F(SortTest, SelectionSortPutsTheFirstOfEqualGreatestLast) {
	// four elements: only the selection sort runs
	std::vector<Item> items = Items({5, 1, 5, 2});
	// The two 5s carry tags 0 and 2. The one at index 0 is taken as the greatest first and goes to
	// the end; the other ends up just before it.
	ItemSort().Sort(items.data(), 4);
	EXPECT_EQ(items[3].key, 5);
	EXPECT_EQ(items[3].tag, 0);
	EXPECT_EQ(items[2].tag, 2);
}

// The sort is not stable, but its order of equal keys is fixed by the pivot,
// partition and equal-skipping steps; callers that read ties see this order.
TEST_F(SortTest, TiesThroughThePartitionLandInTheFixedOrder) {
	struct Case {
		std::vector<int> keys;
		std::vector<int> tags;  // tags in sorted order
	};
	// In the first row the 1s have tags 1 and 3 and the 2s have tags 0, 2 and 4; the 2s come out
	// as 4, 0, 2. The row of seven equal keys shows that elements change places even when no key
	// differs.
	const Case cases[] = {
	    {{2, 1, 2, 1, 2}, {1, 3, 4, 0, 2}},
	    {{3, 1, 3, 2, 1, 3, 2, 1}, {1, 4, 7, 6, 3, 0, 2, 5}},
	    {{1, 1, 1, 1, 1, 1, 1}, {5, 4, 6, 2, 1, 0, 3}},
	    {{5, 0, 5, 0, 5, 0, 5, 0, 5, 0, 5}, {9, 7, 3, 1, 5, 8, 0, 2, 10, 4, 6}},
	};
	for (const Case& c : cases) {
		std::vector<Item> items = Items(c.keys);
		ItemSort().Sort(items.data(), static_cast<unsigned int>(items.size()));
		std::vector<int> tags;
		for (const Item& it : items) {
			tags.push_back(it.tag);
		}
		EXPECT_EQ(tags, c.tags) << c.keys.size();
	}
}

TEST_F(SortTest, LargeInputsOfEveryShape) {
	const int n = 10000;
	std::mt19937 rng(99);
	std::vector<std::vector<int>> inputs(5, std::vector<int>(n));
	for (int i = 0; i < n; i++) {
		inputs[0][i] = i;      // sorted
		inputs[1][i] = n - i;  // reversed
		inputs[2][i] = 42;     // all equal
		inputs[3][i] = static_cast<int>(rng() % 1000000);
		// Odd indexes hold i and even ones n - i, so the row runs 10000, 1, 9998, 3: a rising
		// sequence interleaved with a falling one.
		inputs[4][i] = (i % 2) ? i : n - i;  // organ pipe
	}
	for (const std::vector<int>& keys : inputs) {
		std::vector<Item> items = Items(keys);
		// A new comparator for each input starts the count at 0. The limit of 2000000 checked
		// below lies well above n * log2(n), about 133000 for 10000 elements, and well below the
		// roughly 50 million comparisons of a quadratic sort.
		ItemSort sort;
		sort.Sort(items.data(), n);
		ASSERT_TRUE(Sorted(items));
		// Sorted() would also accept a result with one key copied over another, so the tags are
		// collected and checked too.
		std::vector<int> tags;
		for (const Item& it : items) {
			tags.push_back(it.tag);
		}
		std::sort(tags.begin(), tags.end());
		for (int i = 0; i < n; i++) {
			ASSERT_EQ(tags[i], i);  // a permutation: nothing lost or doubled
		}
		// equal keys must not degrade to the quadratic fallback
		EXPECT_LT(sort.compares, 2000000) << keys[0] << " " << keys[1];
	}
}

TEST_F(SortTest, ListHandsItsElementsToTheComparator) {
	kuList<Item> list;
	for (int k : {3, 1, 2}) {
		list.Append({k, 0});
	}
	list.Sort(ItemSort());
	EXPECT_EQ(list[0].key, 1);
	EXPECT_EQ(list[2].key, 3);
	kuList<Item> empty;
	empty.Sort(ItemSort());
}

// Strings carry heap storage; the exchange must not lose or share it.
TEST_F(SortTest, PathsSortInPathOrderWithoutLosingText) {
	kuList<kuStr> paths;
	// The inputs mix upper and lower case, both kinds of slash, a subdirectory and a name without
	// a directory, so neighbours differ in more than plain letters.
	const char* input[] = {"maps/b.map",     "Maps/A.map",
	                       "maps/sub/z.map", "maps/c_is_a_long_name_past_the_inline_buffer.map",
	                       "maps\\a2.map",   "aaa.map"};
	for (const char* p : input) {
		paths.Append(p);
	}
	paths.Sort(kuSort_PathStr());
	for (int i = 1; i < paths.Num(); i++) {
		EXPECT_LE(kuStr::IcmpPath(paths[i - 1].c_str(), paths[i].c_str()), 0) << paths[i].c_str();
	}
	EXPECT_NE(paths.FindIndex("maps/c_is_a_long_name_past_the_inline_buffer.map"), -1);
	EXPECT_EQ(paths.Num(), 6);
}

TEST_F(SortTest, RecordComparatorsOrderAndTies) {
	{
		vidMode_t modes[] = {{1024, 768, 60}, {1280, 720, 75},   {1280, 720, 60},
		                     {800, 600, 60},  {1920, 1080, 144}, {1920, 1080, 60}};
		kuSort_VidMode().Sort(modes, 6);
		// 1280x720 comes before 1024x768, so height decides before width. Modes of the same size
		// follow in rising refresh rate.
		const int expected[][3] = {{800, 600, 60},  {1280, 720, 60},  {1280, 720, 75},
		                           {1024, 768, 60}, {1920, 1080, 60}, {1920, 1080, 144}};
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(modes[i].width, expected[i][0]) << i;
			EXPECT_EQ(modes[i].height, expected[i][1]) << i;
			EXPECT_EQ(modes[i].refreshRate, expected[i][2]) << i;
		}
	}
	{
		preloadSort_t entries[] = {
		    {0, 50}, {1, -3}, {2, 7}, {3, std::numeric_limits<int>::min()}, {4, std::numeric_limits<int>::max()}};
		kuSort_Preload().Sort(entries, 5);
		// The second values rise from the least int to the greatest. A comparator that subtracted
		// them would overflow on these two and could report the wrong sign.
		const int order[] = {3, 1, 2, 0, 4};
		for (int i = 0; i < 5; i++) {
			EXPECT_EQ(entries[i].manifestIndex, order[i]) << i;
		}
	}
	{
		glslUniformLocation_t uniforms[] = {{10, 4}, {11, 0}, {12, 2}, {13, -1}};
		kuSort_QuickUniforms().Sort(uniforms, 4);
		// The second values decide, -1, 0, 2, 4; ordering by parmIndex would give 10, 11, 12, 13
		// instead.
		const int order[] = {13, 11, 12, 10};
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(uniforms[i].parmIndex, order[i]) << i;
		}
	}
	{
		swfDisplayEntry_t entries[5];
		const int depths[] = {65535, 1, 32768, 0, 300};
		for (int i = 0; i < 5; i++) {
			entries[i].depth = static_cast<uint16_t>(depths[i]);
		}
		kuSort_SpriteDepth().Sort(entries, 5);
		// Depths are unsigned 16-bit values. Read as signed, 32768 and 65535 would be negative and
		// come first.
		const int order[] = {0, 1, 300, 32768, 65535};
		for (int i = 0; i < 5; i++) {
			EXPECT_EQ(entries[i].depth, order[i]) << i;
		}
	}
	{
		kuTimeLineEvent events[4];
		const int times[] = {300, -10, 0, 5000};
		kuTimeLineEvent* pointers[4];
		for (int i = 0; i < 4; i++) {
			events[i].time = times[i];
			pointers[i] = &events[i];
		}
		// Only the pointers are exchanged. The events stay where they are, so the results can be
		// checked by address.
		kuSort_TimeLine().Sort(pointers, 4);
		EXPECT_EQ(pointers[0], &events[1]);
		EXPECT_EQ(pointers[1], &events[2]);
		EXPECT_EQ(pointers[2], &events[0]);
		EXPECT_EQ(pointers[3], &events[3]);
	}
}

TEST_F(SortTest, EarsSortByMeasureAndEndWithNaNs) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	std::mt19937 rng(7);
	for (int round = 0; round < 50; round++) {
		std::vector<earVert_t> ears;
		for (int i = 0; i < 200; i++) {
			// The remainder is cast to int before 500 is taken off; in unsigned arithmetic the
			// values below 500 would wrap instead of going negative.
			const float v = (rng() % 10 == 0) ? nan : static_cast<float>(static_cast<int>(rng() % 1000) - 500);
			ears.push_back({i, i + 1, i + 2, v});
		}
		// A NaN is neither less than, greater than nor equal to anything, so no order is expected
		// here, only that the partition loops stop.
		kuSort_Ears().Sort(ears.data(), static_cast<unsigned>(ears.size()));  // must end
		EXPECT_EQ(ears.size(), 200u);
	}
	earVert_t ears[] = {{0, 1, 2, 3.5f},   {1, 2, 3, -1.0f}, {2, 3, 4, 0.0f},
	                    {3, 4, 5, 100.0f}, {4, 5, 6, -0.5f}, {5, 6, 7, 2.0f}};
	kuSort_Ears().Sort(ears, 6);
	// Rising measure: -1, -0.5, 0, 2, 3.5, 100. The step from -0.5 to 0 is below 1, so a
	// difference cut to int would call those two equal.
	const int order[] = {1, 4, 2, 5, 0, 3};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(ears[i].i1, order[i]) << i;
	}
}

TEST_F(SortTest, SavesByDateNewestFirst) {
	kuSaveGameDetails saves[5];
	const int64_t dates[] = {1700000000, 1700000060, 1700000120, 1699999940, 1700000030};
	for (int i = 0; i < 5; i++) {
		saves[i].date = dates[i];
	}
	kuSort_SavesByDate().Sort(saves, 5);
	const int64_t expected[] = {1700000120, 1700000060, 1700000030, 1700000000, 1699999940};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(saves[i].date, expected[i]) << i;
	}
}

TEST_F(SortTest, SavesByDateDoesNotTruncateTheDifference) {
	// differences of 2^32 and more: a 32-bit difference says "equal" or the wrong sign
	const int64_t dates[] = {0, int64_t(1) << 32, (int64_t(1) << 32) + 5, int64_t(3) << 31, -(int64_t(1) << 40)};
	// (3 << 31) - (1 << 32) is 2^31, which turns negative in a 32-bit int. The low 32 bits of -(1
	// << 40) are all zero, so cut to 32 bits it would look equal to 0.
	kuSaveGameDetails saves[5];
	for (int i = 0; i < 5; i++) {
		saves[i].date = dates[i];
	}
	kuSort_SavesByDate().Sort(saves, 5);
	for (int i = 1; i < 5; i++) {
		EXPECT_GT(saves[i - 1].date, saves[i].date) << i;
	}
}

TEST_F(SortTest, PlayerGamesListPutsUnjoinableFirstThenByMode) {
	struct Case {
		const char* name;
		int8_t mode;
		bool joinable;
	};
	const Case cases[] = {{"a", 2, true}, {"b", -1, true}, {"c", 4, false}, {"d", 0, true}, {"e", 1, false}};
	kuList<kuPair<serverInfo_t, int>> list;
	for (int i = 0; i < 5; i++) {
		kuPair<serverInfo_t, int> pair;
		pair.first.serverName = cases[i].name;
		pair.first.gameMode = cases[i].mode;
		// The record stores the opposite of the table's joinable flag.
		pair.first.inGame = !cases[i].joinable;
		pair.second = i;
		list.Append(pair);
	}
	list.Sort(kuSort_PlayerGamesList());
	// The unjoinable e (mode 1) and c (mode 4) lead; then come b (-1), d (0) and a (2), so the
	// mode rises within each group and is compared as signed.
	const char* expected = "ecbda";
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(list[i].first.serverName, kuStr(std::string(1, expected[i]).c_str())) << i;
		EXPECT_EQ(list[i].first.serverName[0], 'a' + list[i].second);  // the index travels with its server
	}
}

TEST_F(SortTest, DictionaryPairsSortByKeyIgnoringCase) {
	kuDict dict;
	const char* keys[] = {"name", "Classname", "_color", "origin", "ANGLE"};
	for (const char* key : keys) {
		dict.Set(key, "1");
	}
	// The pairs are copied into a list of their own, so the sort does not reorder the dictionary.
	kuList<kuKeyValue> pairs;
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		pairs.Append(*dict.GetKeyVal(i));
	}
	pairs.Sort(kuSort_KeyValue());
	// only "A"-"Z" fold, so "_" (95) sorts before the letters
	const char* expected[] = {"_color", "ANGLE", "Classname", "name", "origin"};
	ASSERT_EQ(pairs.Num(), 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(pairs[i].GetKey(), expected[i]) << i;
	}
}

}  // namespace
