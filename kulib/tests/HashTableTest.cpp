/*
 * Pins down a string-keyed hash table by its results: the hash value, the order inside a bucket,
 * replacement of a value under an existing key and the size it settles on. Set stores a value
 * under a key and Get hands back a pointer into the table, so a test reads it before it changes
 * the table again. A value type that owns memory shows that replaced and cleared values are
 * released.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kulib/containers/HashTable.h"
#include "kulib/containers/List.h"
#include "tests/support/TestCommon.h"

namespace {

TEST(HashTable, HashIsTheWeightedCharacterSum) {
	// Each character is weighted by 119 plus its position: 97 * 119 + 98 * 120 = 23303, whose low
	// eight bits are 7.
	EXPECT_EQ(kuHashTable<int>::GetHash("ab"), 97 * 119 + 98 * 120);
	EXPECT_EQ(kuHashTable<int>::GetHash("ab") & 255, 7);
	EXPECT_EQ(kuHashTable<int>::GetHash(""), 0);
	// characters above 127 count as negative
	EXPECT_EQ(kuHashTable<int>::GetHash("\xff"), -119);
}

TEST(HashTable, SetGetReplaceAndCase) {
	kuHashTable<int> table;
	EXPECT_EQ(table.GetTableSize(), 256);
	table.Set("ab", 1);
	table.Set("Ab", 2);
	table.Set("ab", 3);
	EXPECT_EQ(table.Num(), 2);
	int* value = nullptr;
	ASSERT_TRUE(table.Get("ab", &value));
	EXPECT_EQ(*value, 3);
	ASSERT_TRUE(table.Get("Ab", &value));
	EXPECT_EQ(*value, 2);
	EXPECT_FALSE(table.Get("AB", &value));
	// A failed Get sets the pointer to null, so the 2 from the lookup before does not linger.
	EXPECT_EQ(value, nullptr);
	EXPECT_TRUE(table.Remove("Ab"));
	EXPECT_FALSE(table.Remove("Ab"));
	EXPECT_EQ(table.Num(), 1);
}

TEST(HashTable, CollidingKeysShareABucketInOrder) {
	// one bucket: every key lands in it, so the chain order decides the lookups
	kuHashTable<int> table(1);
	const char* keys[] = {"m", "c", "x", "a", "q", "c2"};
	for (int i = 0; i < 6; i++) {
		table.Set(keys[i], i);
	}
	EXPECT_EQ(table.Num(), 6);
	std::string order;
	for (int i = 0; i < table.Num(); i++) {
		order += std::to_string(*table.GetIndex(i));
	}
	EXPECT_EQ(order, "315042");  // a c c2 m q x
	for (int i = 0; i < 6; i++) {
		int* value;
		ASSERT_TRUE(table.Get(keys[i], &value)) << keys[i];
		EXPECT_EQ(*value, i);
	}
	EXPECT_FALSE(table.Get("b"));
	EXPECT_EQ(table.GetIndex(6), nullptr);
	EXPECT_EQ(table.GetIndex(-1), nullptr);
}

TEST(HashTable, ValuesThatOwnMemoryAreReleased) {
	// the localisation commands keep lists of places per text
	kuHashTable<kuList<kuStr>> table;
	for (int i = 0; i < 300; i++) {
		kuList<kuStr> places;
		places.Append(va("maps/map%d.map, a long enough place name", i));
		// Entries 200 to 299 replace those under keys 0 to 99, so key 5 ends with the list made at
		// i = 205.
		table.Set(va("#str_%05d", i % 200), places);
	}
	EXPECT_EQ(table.Num(), 200);
	kuList<kuStr>* places;
	ASSERT_TRUE(table.Get("#str_00005", &places));
	EXPECT_EQ((*places)[0], "maps/map205.map, a long enough place name");
	table.Clear();
	EXPECT_EQ(table.Num(), 0);
	EXPECT_FALSE(table.Get("#str_00005"));
	table.Set("again", kuList<kuStr>());
	EXPECT_EQ(table.Num(), 1);
	// the sanitizer reports anything left at exit
}

TEST(HashTable, SizeThatIsNotAPowerOfTwoIsRoundedUp) {
	testCommon.Clear();
	kuExpectAssert expect("(newtablesize & (newtablesize - 1)) == 0");
	kuHashTable<int> table(100);
	EXPECT_EQ(table.GetTableSize(), 128);
	EXPECT_EQ(testCommon.warnings.size(), 1u);  // the assertion
	table.Set("k", 1);
	EXPECT_TRUE(table.Get("k"));
}

}  // namespace
