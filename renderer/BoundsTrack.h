#ifndef RENDERER_BOUNDSTRACK_H
#define RENDERER_BOUNDSTRACK_H

// Up to MAX_BOUNDS_TRACK_INDEXES axis-aligned boxes kept as whole-unit short
// integers (minimum rounded down, maximum rounded up and negated), searched for
// the boxes that meet a query box in one linear pass. Corners must lie within
// the 16-bit range. The entries are one aligned block, owned; not thread-safe.

#include <cstdint>

class kuBounds;

const int MAX_BOUNDS_TRACK_INDEXES = 2048;

// min x, y, z, 0, -max x, -max y, -max z, 0. All 32767: meets nothing.
struct shortBounds_t {
	int16_t b[8];
};

class kuBoundsTrack {
public:
	kuBoundsTrack();
	~kuBoundsTrack();
	kuBoundsTrack(const kuBoundsTrack&) = delete;
	kuBoundsTrack& operator=(const kuBoundsTrack&) = delete;

	void ClearAll();
	// index in 0 .. MAX_BOUNDS_TRACK_INDEXES - 1.
	void SetIndex(const int index, const kuBounds& bounds);
	// The entry is never reported again; the searched range stays.
	void ClearIndex(const int index);
	// The indexes of the entries meeting the bounds (touching counts), in increasing order; results must hold
	// as many as were set. Returns their count.
	int FindIntersections(const kuBounds& testBounds, int* intersectedIndexes) const;
	// Compares both searches over a fixed set of boxes and times one; prints what it finds.
	void Test();

	int MaxIndex() const { return maxIndex; }

private:
	shortBounds_t* boundsList;
	int maxIndex;
};

// The same search, written plainly and written as branch-free compares; both return the count.
int FindBoundsIntersectionsTEST(const shortBounds_t& testBounds, const shortBounds_t* boundsList, const int numBounds,
                                int* returnedList);
int FindBoundsIntersectionsSimSIMD(const shortBounds_t& testBounds, const shortBounds_t* boundsList,
                                   const int numBounds, int* returnedList);
// The short form of a float bounds.
shortBounds_t ShortBoundsFromBounds(const kuBounds& b);

#endif
