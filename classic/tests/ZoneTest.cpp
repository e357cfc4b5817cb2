// Zone memory: first fit from the rover, splitting, merging, purging, tags and the heap check.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/z_zone.h"

namespace {

// Steps back from a payload to the header directly in front of it. This holds for pointers the
// zone handed out, and it still works after such a block is freed, because the memory stays inside
// the zone.
memblock_t* Header(void* p) {
	return (memblock_t*)((byte*)p - sizeof(memblock_t));
}

// The payload bytes a request of exactly this size occupies with its header.
int BlockBytes(int size) {
	// Adding ZONE_ALIGN - 1 and masking rounds up to the next multiple, which needs ZONE_ALIGN to
	// be a power of two. With an alignment of 8, a request of 10 takes 16 bytes and one of 16
	// stays at 16, each plus the header.
	return ((size + ZONE_ALIGN - 1) & ~(ZONE_ALIGN - 1)) + (int)sizeof(memblock_t);
}

// Returns the text of the classic error the body throws, or an empty string when it throws none;
// other exceptions pass through. The parameter is a plain function pointer, so a lambda given here
// cannot capture, and the tests pass their pointers in through static locals.
std::string ErrorOf(void (*body)()) {
	try {
		body();
	} catch (const kuClassicError& e) {
		return e.GetError();
	}
	return "";
}

bool InsideZone(const void* p) {
	const byte* zone = (const byte*)g->mainZone;
	return (const byte*)p > zone && (const byte*)p < zone + g->mainZone->size;
}

int CountBlocks() {
	int n = 0;
	// The blocks form a ring closed by a sentinel inside the zone header. The walk starts behind
	// the sentinel and stops on reaching it, so it is not counted.
	for (memblock_t* b = g->mainZone->blocklist.next; b != &g->mainZone->blocklist; b = b->next) {
		n++;
	}
	return n;
}

class ZoneTest : public testing::Test {
protected:
	// Each test gets a new fixture, and with it a fresh zone whose rover and blocks owe nothing to
	// the tests before.
	kuTestInstance instance;
	// What an empty zone reports as free: everything but the zone header. The free block's own
	// header is included, since block sizes cover their headers.
	const int wholeFree = ZONE_SIZE - (int)sizeof(memzone_t);
};

TEST_F(ZoneTest, FreshZoneIsOneFreeBlockAndAllocationsComeFromIt) {
	EXPECT_EQ(g->mainZone->size, ZONE_SIZE);
	EXPECT_EQ(Z_FreeMemory(), wholeFree);
	EXPECT_EQ(CountBlocks(), 1);
	Z_CheckHeap();

	// consecutive allocations follow each other from the rover, all inside the zone block
	byte* a = (byte*)Z_Malloc(10, ZTAG_STATIC, nullptr);
	byte* b = (byte*)Z_Malloc(100, ZTAG_LEVEL, nullptr);
	EXPECT_TRUE(InsideZone(a));
	EXPECT_TRUE(InsideZone(b));
	// Both payloads lie one header behind the start of their block, so their distance is the full
	// size of the first block.
	EXPECT_EQ(b, a + BlockBytes(10));
	EXPECT_EQ(Header(a)->size, BlockBytes(10));
	EXPECT_EQ(Header(a)->id, ZONEID);
	EXPECT_EQ(Header(a)->user, ZONE_NO_OWNER);
	EXPECT_EQ(Z_FreeMemory(), wholeFree - BlockBytes(10) - BlockBytes(100));
	Z_CheckHeap();
}

TEST_F(ZoneTest, ARemainderIsSplitOffOnlyWhenLargerThan64Bytes) {
	struct {
		int remainder;
		bool split;
	} cases[] = {{64, false}, {72, true}, {56, false}, {200, true}};
	for (const auto& c : cases) {
		// Clearing drops the previous case's block without a free, so every case starts from a
		// single free block.
		Z_ClearZone(g->mainZone);
		// Chosen so that request plus header leaves exactly the wanted remainder. The amount has
		// to be aligned already, since rounding it up would eat into the remainder and shift the
		// 64 byte limit being tested.
		const int request = wholeFree - c.remainder - (int)sizeof(memblock_t);
		void* p = Z_Malloc(request, ZTAG_STATIC, nullptr);
		SCOPED_TRACE(c.remainder);
		EXPECT_EQ(CountBlocks(), c.split ? 2 : 1);
		// An unsplit remainder stays part of the allocated block: with 64 bytes over, the block
		// spans the whole free size, with 72 it ends 72 bytes earlier.
		EXPECT_EQ(Header(p)->size, c.split ? wholeFree - c.remainder : wholeFree);
		Z_CheckHeap();
	}
}

TEST_F(ZoneTest, FreeingBetweenTwoFreeBlocksLeavesOneFreeBlock) {
	void* a = Z_Malloc(1000, ZTAG_STATIC, nullptr);
	void* b = Z_Malloc(1000, ZTAG_STATIC, nullptr);
	void* c = Z_Malloc(1000, ZTAG_STATIC, nullptr);
	// Separates c from the free rest of the zone. Without it, freeing c would merge with that rest
	// and the block counts below would not hold.
	void* keep = Z_Malloc(1000, ZTAG_STATIC, nullptr);
	const int before = CountBlocks();
	Z_Free(a);
	Z_Free(c);
	EXPECT_EQ(CountBlocks(), before);  // two free blocks around b
	Z_Free(b);
	// Three neighbours become one block, so two headers leave the ring and their bytes count
	// towards the merged size.
	EXPECT_EQ(CountBlocks(), before - 2);
	memblock_t* merged = g->mainZone->blocklist.next;
	EXPECT_EQ(merged->user, nullptr);
	EXPECT_EQ(merged->size, 3 * BlockBytes(1000));
	EXPECT_EQ(merged->next, Header(keep));
	Z_CheckHeap();
}

TEST_F(ZoneTest, ARequestThatFitsOnlyAfterPurgingFreesEveryPurgableBlockOnTheWay) {
	// fill the zone with cached blocks and one static block at its end
	const int chunk = 1 << 20;
	// Sized once and never grown, because the zone keeps the address of each slot and clears the
	// slot when it purges the block.
	std::vector<void*> owners(32, nullptr);
	int filled = 0;
	// When the free space ends this loop, at most 2 * chunk + BlockBytes(chunk) bytes are left,
	// which is three chunks and one header. The level block then takes a part of that, so the
	// request for three chunks and a header can no longer fit without purging.
	for (; filled < (int)owners.size() && Z_FreeMemory() - BlockBytes(chunk) > 2 * chunk; filled++) {
		Z_Malloc(chunk, ZTAG_CACHE, &owners[filled]);
		memset(owners[filled], 0xAB, chunk);
	}
	ASSERT_GT(filled, 10);
	void* level = Z_Malloc(1000, ZTAG_LEVEL, nullptr);
	// more than the free remainder: the search wraps to the start and purges from there
	void* big = Z_Malloc(3 * chunk, ZTAG_STATIC, nullptr);
	ASSERT_TRUE(InsideZone(big));
	int purged = 0;
	for (int i = 0; i < filled; i++) {
		if (!owners[i]) {
			purged++;
		} else {
			EXPECT_EQ(((byte*)owners[i])[chunk - 1], 0xAB) << "a surviving cached block keeps its bytes";
		}
	}
	// Two purged blocks give two chunks and two headers, too little for three chunks in one piece,
	// so at least three have to go.
	EXPECT_GE(purged, 3);
	EXPECT_EQ(Header(level)->id, ZONEID) << "the level block is never purged";
	Z_CheckHeap();
}

TEST_F(ZoneTest, PurgableBlocksNeedAnOwner) {
	EXPECT_EQ(ErrorOf([] { Z_Malloc(16, ZTAG_CACHE, nullptr); }), "Z_Malloc: an owner is required for purgable blocks");
	EXPECT_EQ(ErrorOf([] { Z_Malloc(16, ZTAG_PURGELEVEL, nullptr); }),
	          "Z_Malloc: an owner is required for purgable blocks");
	// A level block is freed by tag and not purged on demand, so it may go without an owner.
	EXPECT_EQ(ErrorOf([] { Z_Malloc(16, ZTAG_LEVEL, nullptr); }), "");

	void* noOwner = Z_Malloc(16, ZTAG_STATIC, nullptr);
	static void* heldNoOwner;
	heldNoOwner = noOwner;
	EXPECT_EQ(ErrorOf([] { Z_ChangeTag2(heldNoOwner, ZTAG_CACHE); }),
	          "Z_ChangeTag: an owner is required for purgable blocks");
	// The refused change must leave the old tag in place, or the block would be purgable with no
	// owner to clear.
	EXPECT_EQ(Header(noOwner)->tag, ZTAG_STATIC);

	void* owned = nullptr;
	Z_Malloc(16, ZTAG_STATIC, &owned);
	Z_ChangeTag2(&owned, ZTAG_CACHE);  // the address form
	EXPECT_EQ(Header(owned)->tag, ZTAG_CACHE);
	Z_CheckHeap();
}

TEST_F(ZoneTest, FreeTagsFreesTheLevelRangeOnly) {
	// Both purgable blocks share this slot, so after the loop it names only the later one. The
	// checks therefore go through the pointer stored in each row.
	void* owner = nullptr;
	struct {
		int tag;
		bool freed;
		void* p;
	} blocks[] = {{ZTAG_STATIC, false, nullptr}, {ZTAG_LEVEL, true, nullptr},       {ZTAG_LEVSPEC, true, nullptr},
	              {99, true, nullptr},           {ZTAG_PURGELEVEL, false, nullptr}, {ZTAG_CACHE, false, nullptr}};
	for (auto& b : blocks) {
		b.p = Z_Malloc(64, b.tag, b.tag >= ZTAG_PURGELEVEL ? &owner : nullptr);
		Z_Malloc(8, ZTAG_STATIC, nullptr);  // keeps freed neighbours apart
	}
	Z_FreeTags(ZTAG_LEVEL, 99);
	for (const auto& b : blocks) {
		// A freed block shows an id of 0. Its header can still be read because the static spacers
		// kept it from being merged into a neighbour.
		EXPECT_EQ(Header(b.p)->id == 0, b.freed) << "tag " << b.tag;
	}
	Z_CheckHeap();
}

TEST_F(ZoneTest, FreeTagsMergesRunsOfFreedBlocks) {
	for (int i = 0; i < 50; i++) {
		// Every third block is static with two level blocks between, such as 1 and 2 before the
		// static 3. The first tag free must merge those pairs, and the second must join everything
		// into one block.
		Z_Malloc(100 + i, i % 3 ? ZTAG_LEVEL : ZTAG_STATIC, nullptr);
	}
	Z_FreeTags(ZTAG_LEVEL, 99);
	Z_CheckHeap();
	Z_FreeTags(ZTAG_STATIC, ZTAG_STATIC);
	Z_CheckHeap();
	EXPECT_EQ(CountBlocks(), 1);
	EXPECT_EQ(Z_FreeMemory(), wholeFree);
}

TEST_F(ZoneTest, FreeingWhatTheZoneDidNotHandOutIsReportedNotFollowed) {
	static void* outside;
	outside = malloc(64);
	EXPECT_EQ(ErrorOf([] { Z_Free(outside); }), "Z_Free: freed a pointer without ZONEID");
	EXPECT_EQ(ErrorOf([] { Z_ChangeTag2(outside, ZTAG_LEVEL); }), "Z_ChangeTag: freed a pointer without ZONEID");
	free(outside);

	static void* twice;
	twice = Z_Malloc(64, ZTAG_STATIC, nullptr);
	// Stands between the first block and the free rest, so freeing the first merges nothing and
	// the second free meets its own header.
	Z_Malloc(64, ZTAG_STATIC, nullptr);
	Z_Free(twice);
	EXPECT_EQ(ErrorOf([] { Z_Free(twice); }), "Z_Free: freed a pointer without ZONEID");
	EXPECT_EQ(ErrorOf([] { Z_Free(nullptr); }), "Z_Free: freed a pointer without ZONEID");
	Z_CheckHeap();
}

TEST_F(ZoneTest, AFullZoneFailsInsteadOfReachingTheSystemHeap) {
	Z_Malloc(ZONE_SIZE / 2, ZTAG_STATIC, nullptr);
	// Two halves fill ZONE_SIZE exactly, so the headers alone make the second one impossible. The
	// message gives the rounded size with its header, not the size asked for.
	EXPECT_EQ(ErrorOf([] { Z_Malloc(ZONE_SIZE / 2, ZTAG_STATIC, nullptr); }),
	          "Z_Malloc: failed on allocation of " + std::to_string(BlockBytes(ZONE_SIZE / 2)) + " bytes");
	EXPECT_NE(ErrorOf([] { Z_Malloc(-8, ZTAG_STATIC, nullptr); }), "");
	// Rounding this up and adding a header would pass the largest int, so the size must be refused
	// before it wraps into a small or negative one.
	EXPECT_NE(ErrorOf([] { Z_Malloc(0x7ffffffe, ZTAG_STATIC, nullptr); }), "");
	Z_CheckHeap();
}

TEST_F(ZoneTest, TheHeapCheckFindsEachKindOfDamage) {
	void* a = Z_Malloc(64, ZTAG_STATIC, nullptr);
	void* b = Z_Malloc(64, ZTAG_STATIC, nullptr);
	Z_Malloc(64, ZTAG_STATIC, nullptr);
	// Copies of the intact headers, put back after each kind of damage so that every check meets
	// one fault alone.
	memblock_t saved[2] = {*Header(a), *Header(b)};
	auto restore = [&] {
		*Header(a) = saved[0];
		*Header(b) = saved[1];
	};
	// The block now ends 4 bytes past the start of the next header, while the links still agree.
	Header(a)->size += 4;
	EXPECT_EQ(ErrorOf(Z_CheckHeap), "Z_CheckHeap: block size does not touch the next block\n");
	restore();
	Header(b)->prev = Header(b);
	EXPECT_EQ(ErrorOf(Z_CheckHeap), "Z_CheckHeap: next block doesn't have proper back link\n");
	restore();
	// A null user marks a block as free. The two are neighbours, and free neighbours must always
	// have been merged.
	Header(a)->user = nullptr;
	Header(b)->user = nullptr;
	EXPECT_EQ(ErrorOf(Z_CheckHeap), "Z_CheckHeap: two consecutive free blocks\n");
	restore();
	EXPECT_EQ(ErrorOf(Z_CheckHeap), "");
}

TEST_F(ZoneTest, TheFileDumpListsEveryBlock) {
	void* owner = nullptr;
	Z_Malloc(100, ZTAG_LEVEL, nullptr);
	Z_Malloc(200, ZTAG_CACHE, &owner);
	FILE* f = tmpfile();
	ASSERT_NE(f, nullptr);
	Z_FileDumpHeap(f);
	rewind(f);
	std::string text;
	char line[256];
	while (fgets(line, sizeof(line), f)) {
		text += line;
	}
	fclose(f);
	// A search backwards from position 0 can match only at the very start, which makes this a
	// prefix test.
	EXPECT_EQ(text.rfind("zone size: " + std::to_string(ZONE_SIZE) + "  location: ", 0), 0u) << text;
	// Tags are padded to three places: 50 follows one space, 101 none and 0 two.
	EXPECT_NE(text.find("tag: 50\n"), std::string::npos) << text;
	EXPECT_NE(text.find("tag:101\n"), std::string::npos) << text;
	EXPECT_NE(text.find("tag:  0\n"), std::string::npos) << "the free rest is listed too";
	EXPECT_EQ(text.find("ERROR"), std::string::npos);
	Z_DumpHeap(0, 200);  // the classic print path prints nothing
}

// A long random mix of allocations, frees, tag changes, purges and level frees keeps every invariant: the
// heap check passes, live blocks keep their contents, and purged blocks' owners read null.
TEST_F(ZoneTest, InvariantsHoldThroughARandomMixOfOperations) {
	struct live_t {
		// The zone writes to this field through its address, so the records are allocated one by
		// one and the vector holds pointers. Records kept in the vector itself would move when it
		// grows or erases.
		void* owner;
		int size;
		int tag;
		byte fill;
	};
	std::vector<live_t*> live;
	// A fixed seed replays the same sequence on every run, so a failing step can be reproduced.
	std::mt19937 rng(41);
	auto check = [&] {
		for (live_t* l : live) {
			if (!l->owner) {
				ASSERT_TRUE(l->tag >= ZTAG_LEVEL) << "only purgable or freed level blocks disappear";
				continue;
			}
			const byte* p = (const byte*)l->owner;
			ASSERT_EQ(p[0], l->fill);
			ASSERT_EQ(p[l->size - 1], l->fill);
			ASSERT_EQ(Header(l->owner)->tag, l->tag);
		}
	};
	for (int step = 0; step < 4000; step++) {
		const int op = (int)(rng() % 10);
		// Of ten equally likely values, 0 to 5 allocate, 6 and 7 free, 8 changes a tag and 9 frees
		// the level. An empty list always allocates, since the other branches pick from it.
		if (op < 6 || live.empty()) {
			// Sizes run from 1 to 200000. The fill is made odd and so is never 0, which tells it
			// from zeroed memory.
			live_t* l = new live_t{nullptr, 1 + (int)(rng() % 200000), 0, (byte)(rng() | 1)};
			const int kind = (int)(rng() % 3);
			l->tag = kind == 0 ? ZTAG_STATIC : kind == 1 ? ZTAG_LEVEL : ZTAG_CACHE;
			try {
				Z_Malloc(l->size, l->tag, &l->owner);
			} catch (const kuClassicError&) {
				// full of unpurgable blocks: free the level, as a level change would
				delete l;
				Z_FreeTags(ZTAG_LEVEL, 99);
				continue;
			}
			memset(l->owner, l->fill, l->size);
			live.push_back(l);
		} else if (op < 8) {
			const size_t i = rng() % live.size();
			// A purged or level-freed block has already cleared its owner, so only the record is
			// left to remove.
			if (live[i]->owner) {
				Z_Free(live[i]->owner);
				ASSERT_EQ(live[i]->owner, nullptr) << "freeing clears the owner";
			}
			delete live[i];
			live.erase(live.begin() + i);
		} else if (op < 9) {
			live_t* l = live[rng() % live.size()];
			if (l->owner) {
				// A level block becomes cached here and from then on alternates between cached and
				// static.
				l->tag = l->tag == ZTAG_CACHE ? ZTAG_STATIC : ZTAG_CACHE;
				Z_ChangeTag2(l->owner, l->tag);
			}
		} else {
			Z_FreeTags(ZTAG_LEVEL, 99);
		}
		Z_CheckHeap();
		check();
		// A failed assertion inside the lambda returns only from the lambda, so the loop has to
		// look for it and stop itself.
		if (HasFatalFailure()) {
			break;
		}
	}
	for (live_t* l : live) {
		delete l;
	}
}

TEST(ZoneInstances, ABlockOfAnotherInstanceFreesInItsOwnZone) {
	kuTestInstance first(0);
	kuTestInstance second(1);
	second.Select();
	Z_Malloc(64, ZTAG_STATIC, nullptr);
	void* b = Z_Malloc(64, ZTAG_STATIC, nullptr);
	void* c = Z_Malloc(64, ZTAG_STATIC, nullptr);
	Z_Free(c);  // the second zone's rover now rests on c, merged with the rest
	// The free below runs with the other instance selected, so it has to work on the zone the
	// block lies in and not on the current one.
	first.Select();
	Z_Free(b);  // absorbs c, so the second zone's rover must move to b
	second.Select();
	Z_CheckHeap();
	bool roverInRing = false;
	for (memblock_t* block = g->mainZone->blocklist.next; block != &g->mainZone->blocklist; block = block->next) {
		roverInRing = roverInRing || block == g->mainZone->rover;
	}
	EXPECT_TRUE(roverInRing) << "the rover never rests on a merged-away header";
	// The search starts at the rover, so getting the address of b back shows that the rover moved
	// there.
	EXPECT_EQ(Z_Malloc(64, ZTAG_STATIC, nullptr), b);
	Z_CheckHeap();
}

}  // namespace
