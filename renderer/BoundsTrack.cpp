// The bounds tracker: short-integer boxes and their one-pass intersection search.

#include "renderer/BoundsTrack.h"

#include <cmath>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/geometry/Bounds.h"
#include "sys/Sys.h"

namespace {

// Stores boxes as short integers and finds those meeting a query box by scanning them in order.
// Entries and queries both pass through ShortBoundsFromBounds, which rounds outward, so within the
// 16-bit range a search may report a box that misses by a fraction of a unit but does not lose one
// that meets. Maximums are stored negated, which turns every overlap test into the same less-than
// compare. maxIndex, one past the highest index set, limits the scan and goes down only in
// ClearAll.
const int16_t CLEARED = 32767;

void ClearEntry(shortBounds_t& e) {
	for (int16_t& v : e.b) {
		v = CLEARED;
	}
}

// Clamps before the cast, because converting a float outside the target's range is undefined.
int16_t ClampShort(float v) {
	if (v < -32768.0f) {
		return -32768;
	}
	if (v > 32767.0f) {
		return 32767;
	}
	return (int16_t)v;
}

}  // namespace

shortBounds_t ShortBoundsFromBounds(const kuBounds& b) {
	shortBounds_t s;
	for (int i = 0; i < 3; i++) {
		s.b[i] = ClampShort(std::floor(b[0][i]));
		// Rounded up first, then negated: a maximum of 4.2 becomes 5 and is stored as -5.
		s.b[4 + i] = ClampShort(-std::ceil(b[1][i]));
	}
	// Zero marks a live entry; a cleared one holds 32767 here, which both searches reject.
	s.b[3] = 0;
	s.b[7] = 0;
	return s;
}

int FindBoundsIntersectionsTEST(const shortBounds_t& testBounds, const shortBounds_t* boundsList, const int numBounds,
                                int* returnedList) {
	// q's min <= e's max is -q.min >= -e.max; q's max >= e's min is -(-q.max) >= e.min
	int test[6];
	for (int i = 0; i < 3; i++) {
		// Widened to int before negating, since -(-32768) does not fit in 16 bits.
		test[i] = -(int)testBounds.b[i];
		test[3 + i] = -(int)testBounds.b[4 + i];
	}
	int count = 0;
	for (int i = 0; i < numBounds; i++) {
		const shortBounds_t& e = boundsList[i];
		// a cleared entry meets nothing, even a query spanning the whole range
		bool meets = e.b[3] == 0;
		for (int k = 0; k < 3; k++) {
			// On one axis, query 0..10 against entry 10..20 compares 0 < -20 and 10 < 10; both are
			// false, so touching boxes meet.
			if (test[k] < e.b[4 + k] || test[3 + k] < e.b[k]) {
				meets = false;
			}
		}
		if (meets) {
			returnedList[count++] = i;
		}
	}
	return count;
}

int FindBoundsIntersectionsSimSIMD(const shortBounds_t& testBounds, const shortBounds_t* boundsList,
                                   const int numBounds, int* returnedList) {
	// both halves compared the same way: q's stored values negated and swapped against the entry
	int test[8];
	for (int i = 0; i < 4; i++) {
		test[i] = -(int)testBounds.b[4 + i];
		test[4 + i] = -(int)testBounds.b[i];
	}
	test[3] = test[7] = 0;
	int count = 0;
	for (int i = 0; i < numBounds; i++) {
		const int16_t* e = boundsList[i].b;
		int outside = 0;
		for (int k = 0; k < 8; k++) {
			outside |= (int)(test[k] < e[k]);
		}
		// Written on every pass and kept only when count advances, so a miss is overwritten by the
		// next index. This can touch one slot beyond the last hit; numBounds slots are enough.
		returnedList[count] = i;
		count += outside ^ 1;
	}
	return count;
}

kuBoundsTrack::kuBoundsTrack() {
	boundsList = static_cast<shortBounds_t*>(
	    Mem_Alloc16(MAX_BOUNDS_TRACK_INDEXES * (int)sizeof(shortBounds_t), TAG_RENDER_STATIC));
	if (boundsList == nullptr) {
		Mem_OutOfMemory("kuBoundsTrack", MAX_BOUNDS_TRACK_INDEXES * (int)sizeof(shortBounds_t));
	}
	ClearAll();
}

kuBoundsTrack::~kuBoundsTrack() {
	Mem_Free16(boundsList);
}

void kuBoundsTrack::ClearAll() {
	maxIndex = 0;
	for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i++) {
		ClearEntry(boundsList[i]);
	}
}

void kuBoundsTrack::SetIndex(const int index, const kuBounds& bounds) {
	if (kuNever(index < 0 || index >= MAX_BOUNDS_TRACK_INDEXES)) {
		return;
	}
	boundsList[index] = ShortBoundsFromBounds(bounds);
	if (index >= maxIndex) {
		maxIndex = index + 1;
	}
}

void kuBoundsTrack::ClearIndex(const int index) {
	if (kuNever(index < 0 || index >= MAX_BOUNDS_TRACK_INDEXES)) {
		return;
	}
	ClearEntry(boundsList[index]);
}

int kuBoundsTrack::FindIntersections(const kuBounds& testBounds, int* intersectedIndexes) const {
	return FindBoundsIntersectionsTEST(ShortBoundsFromBounds(testBounds), boundsList, maxIndex, intersectedIndexes);
}

// Replaces whatever was tracked: the list is cleared first and the test boxes stay in it
// afterwards.
void kuBoundsTrack::Test() {
	ClearAll();
	int state = 0;
	auto next = [&state]() {
		// Multiplied as unsigned so that overflow wraps; the fixed start value gives the same
		// boxes on each run.
		state = (int)((unsigned)state * 69069u + 1u);
		return state & 0x7fff;
	};
	for (int i = 0; i < 1800; i++) {
		kuBounds b;
		for (int axis = 0; axis < 3; axis++) {
			const int minimum = next() % 20000 - 10000;
			const int size = next() % 1000;
			b[0][axis] = (float)minimum;
			b[1][axis] = (float)(minimum + size);
		}
		SetIndex(i, b);
	}
	const kuBounds fixed(kuVec3(-1000, 2000, -3000), kuVec3(1500, 4500, -500));
	// The query box itself sits at the last and first index, so a search that skips either end of
	// the range loses a hit.
	SetIndex(1800, fixed);
	SetIndex(0, fixed);

	const shortBounds_t query = ShortBoundsFromBounds(fixed);
	int* plain = new int[MAX_BOUNDS_TRACK_INDEXES];
	int* branchFree = new int[MAX_BOUNDS_TRACK_INDEXES];
	const int plainCount = FindBoundsIntersectionsTEST(query, boundsList, maxIndex, plain);
	const int branchFreeCount = FindBoundsIntersectionsSimSIMD(query, boundsList, maxIndex, branchFree);
	kuLib::Printf("%i intersections\n", plainCount);
	bool different = plainCount != branchFreeCount;
	for (int i = 0; i < plainCount && !different; i++) {
		different = plain[i] != branchFree[i];
	}
	if (different) {
		kuLib::Printf("different results\n");
	}
	// An untimed run of both searches brings the list and result arrays into the cache before the
	// clock starts.
	FindBoundsIntersectionsTEST(query, boundsList, maxIndex, plain);
	FindBoundsIntersectionsSimSIMD(query, boundsList, maxIndex, branchFree);
	const int64_t start = Sys_Microseconds();
	for (int i = 0; i < 40; i++) {
		FindBoundsIntersectionsSimSIMD(query, boundsList, maxIndex, branchFree);
	}
	kuLib::Printf("%lli microseconds for 40 itterations\n", (long long)(Sys_Microseconds() - start));
	delete[] plain;
	delete[] branchFree;
}
