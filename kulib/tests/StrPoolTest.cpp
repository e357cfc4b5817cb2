/*
 * Checks the string pool, which hands out one shared, use-counted entry per text. AllocString and
 * CopyString each add a use, FreeString gives one back, and the entry goes when its last use does;
 * Clear drops everything at once. The tests watch pointer identity, the use count and Num() to
 * tell a shared entry from a new one. They also cover lookups after removals, memory accounting,
 * hashing of bytes above 127 and use from several threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kulib/StrPool.h"
#include "tests/support/TestCommon.h"

namespace {

class StrPoolTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(StrPoolTest, CaseModesDecideWhatIsShared) {
	kuStrPool insensitive;
	insensitive.SetCaseSensitive(false);
	const kuPoolStr* a = insensitive.AllocString("Name");
	const kuPoolStr* b = insensitive.AllocString("NAME");
	EXPECT_EQ(a, b);
	EXPECT_STREQ(b->c_str(), "Name");  // the first spelling stays
	EXPECT_EQ(a->GetNumUsers(), 2);
	EXPECT_EQ(insensitive.Num(), 1);

	// No case mode is set here: a new pool tells upper and lower case apart.
	kuStrPool sensitive;
	const kuPoolStr* c = sensitive.AllocString("Name");
	const kuPoolStr* d = sensitive.AllocString("NAME");
	EXPECT_NE(c, d);
	EXPECT_EQ(sensitive.Num(), 2);
	EXPECT_EQ(c->GetPool(), &sensitive);

	// a and b are the same entry with two uses, so both calls are needed before it leaves the
	// pool.
	insensitive.FreeString(a);
	insensitive.FreeString(b);
	sensitive.FreeString(c);
	sensitive.FreeString(d);
	EXPECT_EQ(insensitive.Num(), 0);
	EXPECT_EQ(sensitive.Num(), 0);
}

TEST_F(StrPoolTest, EmptyTextAndNullAreOneEntry) {
	kuStrPool pool;
	const kuPoolStr* empty = pool.AllocString("");
	const kuPoolStr* null = pool.AllocString(nullptr);
	EXPECT_EQ(empty, null);
	EXPECT_STREQ(empty->c_str(), "");
	EXPECT_EQ(kuStr::Hash(""), 0);
	pool.FreeString(empty);
	pool.FreeString(null);
	EXPECT_EQ(pool.Num(), 0);
}

TEST_F(StrPoolTest, ReleasingAnEntryKeepsTheOthersFindable) {
	kuStrPool pool;
	const kuPoolStr* first = pool.AllocString("first");
	const kuPoolStr* second = pool.AllocString("second");
	const kuPoolStr* third = pool.AllocString("third");
	pool.FreeString(first);
	EXPECT_EQ(pool.Num(), 2);
	// The others moved in the list; the hash index must still lead to them.
	EXPECT_EQ(pool.AllocString("second"), second);
	EXPECT_EQ(pool.AllocString("third"), third);
	EXPECT_EQ(second->GetNumUsers(), 2);
	// A single use shows that the text got a new entry. The old pointer is not compared, since the
	// memory may be handed out again at the same address.
	const kuPoolStr* again = pool.AllocString("first");
	EXPECT_EQ(again->GetNumUsers(), 1);
	EXPECT_EQ(pool.Num(), 3);
	pool.Clear();
	EXPECT_EQ(pool.Num(), 0);
}

// Entries freed in any order, past the hash's 1,024 heads so that chains hold several: after each free every
// entry still held is found again as itself, and a freed text comes back as a new entry.
TEST_F(StrPoolTest, FreeingInAnyOrderKeepsEveryHeldEntryFindable) {
	const int count = 1500;
	const struct {
		const char* name;
		// Each function must map the steps 0 to count - 1 onto the entries one to one. The
		// even-odd order frees 0, 2, 4 and turns to entry 1 at step 750; the middle order frees
		// 750, 749, 751, 748 and ends with entry 0.
		int (*nth)(int step);  // the entry the step frees; each is freed once
	} orders[] = {
	    {"first to last", [](int step) { return step; }},
	    {"last to first", [](int step) { return count - 1 - step; }},
	    {"even ones, then odd ones", [](int step) { return step < count / 2 ? 2 * step : 2 * (step - count / 2) + 1; }},
	    {"from the middle out",
	     [](int step) { return step % 2 == 0 ? count / 2 + step / 2 : count / 2 - 1 - step / 2; }},
	};
	for (const auto& order : orders) {
		SCOPED_TRACE(order.name);
		kuStrPool pool;
		// Case is ignored so that the lookups below can use "TEXT" and "text" for entries stored
		// as "Text".
		pool.SetCaseSensitive(false);
		std::vector<const kuPoolStr*> held(count);
		for (int i = 0; i < count; i++) {
			held[i] = pool.AllocString(("Text" + std::to_string(i)).c_str());
		}
		for (int step = 0; step < count; step++) {
			const int freed = order.nth(step);
			pool.FreeString(held[freed]);
			held[freed] = nullptr;
			ASSERT_EQ(pool.Num(), count - 1 - step);
			// Num() is checked at every step, but the full search only at every 97th and when a
			// single entry is left, because each search looks up every held text.
			if (step % 97 != 0 && step != count - 2) {
				continue;
			}
			for (int i = 0; i < count; i++) {
				if (held[i] != nullptr) {
					const kuPoolStr* again = pool.AllocString(("TEXT" + std::to_string(i)).c_str());
					ASSERT_EQ(again, held[i]) << i;
					// The lookup added a use. Without giving it back, the entry would outlive its
					// own free later on.
					pool.FreeString(again);
				}
			}
			const kuPoolStr* back = pool.AllocString(("text" + std::to_string(freed)).c_str());
			EXPECT_EQ(back->GetNumUsers(), 1);
			// The count - 1 - step entries still held, plus the one just made again.
			EXPECT_EQ(pool.Num(), count - step);
			pool.FreeString(back);
		}
		EXPECT_EQ(pool.Num(), 0);
	}
}

TEST_F(StrPoolTest, CopyStringAcrossPools) {
	kuStrPool a;
	kuStrPool b;
	const kuPoolStr* inA = a.AllocString("shared");
	// Within its own pool a copy is the same entry with one more use. Another pool finds or makes
	// an entry by the text, so copying again into b returns inB.
	EXPECT_EQ(a.CopyString(inA), inA);
	EXPECT_EQ(inA->GetNumUsers(), 2);
	const kuPoolStr* inB = b.CopyString(inA);
	EXPECT_NE(inB, inA);
	EXPECT_EQ(inB->GetPool(), &b);
	EXPECT_STREQ(inB->c_str(), "shared");
	EXPECT_EQ(inA->GetNumUsers(), 2);  // the source entry is untouched
	EXPECT_EQ(b.CopyString(inA), inB);
	EXPECT_EQ(inB->GetNumUsers(), 2);
	a.Clear();
	b.Clear();
}

TEST_F(StrPoolTest, FreeAfterClearTouchesNothing) {
	kuStrPool pool;
	const kuPoolStr* s = pool.AllocString("gone");
	pool.Clear();
	pool.FreeString(s);  // s is already destroyed; the cleared pool must not look at it
	EXPECT_EQ(pool.Num(), 0);
	const kuPoolStr* fresh = pool.AllocString("fresh");
	EXPECT_EQ(fresh->GetNumUsers(), 1);
	EXPECT_EQ(pool.Num(), 1);
	pool.FreeString(fresh);
}

TEST_F(StrPoolTest, SizeCountsHeapTextOnlyBeyondTheInlineBuffer) {
	kuStrPool pool;
	const size_t empty = pool.Size();
	const kuPoolStr* shortText = pool.AllocString("short");
	const size_t withShort = pool.Size();
	EXPECT_EQ(shortText->Allocated(), 0u);
	const kuPoolStr* longText = pool.AllocString("a text well beyond the twenty bytes inline");
	// The text has 42 characters and needs 43 bytes with its terminator, for which 64 are
	// allocated.
	EXPECT_EQ(longText->Allocated(), 64u);
	// This is a lower bound, because the pool's own list may grow as well.
	EXPECT_GE(pool.Size(), withShort + sizeof(kuPoolStr) + 64);
	EXPECT_GT(withShort, empty);
	pool.Clear();
}

TEST_F(StrPoolTest, BytesAboveAsciiHashAsNegative) {
	// 0xE9 as a signed char is -23, and -23 * 119 = -2737. Reading the byte as unsigned would give
	// a positive hash.
	EXPECT_EQ(kuStr::Hash("\xE9"), -2737);
	kuStrPool pool;
	pool.SetCaseSensitive(false);
	const kuPoolStr* e = pool.AllocString("\xE9");
	const kuPoolStr* E = pool.AllocString("\xC9");  // no folding beyond A-Z
	EXPECT_NE(e, E);
	pool.Clear();
}

// The shared pools are used by dictionaries on the game and main threads at
// once; without the lock the list and hash index corrupt each other.
TEST_F(StrPoolTest, ConcurrentUseFromSeveralThreads) {
	kuStrPool pool;
	const int threads = 4;
	const int rounds = 2000;
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		// t is captured by value because the loop goes on changing it while the workers run. The
		// pool is shared by reference and outlives them, since they are joined below.
		workers.emplace_back([&pool, t]() {
			for (int i = 0; i < rounds; i++) {
				std::string own = "t";
				// The 50 texts with a thread's own prefix are used by that thread alone, while the
				// 20 shared ones are allocated and freed by all four at the same time.
				own += std::to_string(t) + "_" + std::to_string(i % 50);
				const std::string shared = std::string("shared_") + std::to_string(i % 20);
				const kuPoolStr* a = pool.AllocString(own.c_str());
				const kuPoolStr* b = pool.AllocString(shared.c_str());
				const kuPoolStr* c = pool.CopyString(b);
				if (own != a->c_str() || shared != b->c_str() || b != c) {
					ADD_FAILURE() << "wrong entry";
				}
				pool.FreeString(a);
				pool.FreeString(b);
				pool.FreeString(c);
			}
		});
	}
	for (std::thread& w : workers) {
		w.join();
	}
	// Each round frees its three uses, so any count left over would mean an update was lost
	// between threads.
	EXPECT_EQ(pool.Num(), 0);
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace
