#ifndef KULIB_CONTAINERS_RECTALLOCATOR_H
#define KULIB_CONTAINERS_RECTALLOCATOR_H

// Packs rectangles, given by size only, without overlap into one enclosing
// rectangle kept as small as the greedy placement finds. Larger sizes (by
// x*x + y*y) are placed first, each at the right of, below, or diagonally
// below-right of an earlier one, choosing the spot that keeps the enclosing
// size smallest. The enclosing width is rounded up to a multiple of 32 once a
// second rectangle is placed; neither side may pass 1024, and sizes that do
// not fit end the program with a fatal error. Units are the caller's.

#include "kulib/containers/List.h"
#include "kulib/containers/Sort.h"

// Two ints: a size (x wide, y high) or a position (the corner with the smallest x and y).
class kuVec2i {
public:
	int x, y;

	kuVec2i() = default;
	constexpr kuVec2i(int x_, int y_) : x(x_), y(y_) {}
	bool operator==(const kuVec2i& other) const { return x == other.x && y == other.y; }
	bool operator!=(const kuVec2i& other) const { return !(*this == other); }
};

// Indexes into a list of sizes, larger x*x + y*y first.
class kuSortrects : public kuSort_Quick<int, kuSortrects> {
public:
	explicit kuSortrects(const kuList<kuVec2i>* sizeList) : sizes(sizeList) {}
	int Compare(const int& a, const int& b) const;

private:
	const kuList<kuVec2i>* sizes;
};

// One position per size, in the same order; enclosingSize is (0, 0) without sizes.
void RectAllocator(const kuList<kuVec2i>& sizes, kuList<kuVec2i>& positions, kuVec2i& enclosingSize);
// As RectAllocator, but a size that does not fit is left out instead of ending
// the program: its position is (-1, -1) and the enclosing size holds only the
// others. Returns how many were left out.
int RectAllocatorLeavingOut(const kuList<kuVec2i>& sizes, kuList<kuVec2i>& positions, kuVec2i& enclosingSize);
// Summed areas of the sizes over the enclosing area; 0 when that area is 0.
float RectPackingFraction(const kuList<kuVec2i>& sizes, const kuVec2i enclosingSize);

#endif
