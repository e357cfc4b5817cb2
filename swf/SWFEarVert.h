#ifndef SWF_SWFEARVERT_H
#define SWF_SWFEARVERT_H

// An ear-clipping candidate of the shape triangulator: three consecutive
// points of a loop and the corner's measure
// (y1 - y2)(x0 - x1) - (y0 - y1)(x1 - x2); sorted by it (kuSort_Ears).
struct earVert_t {
	int i1, i2, i3;
	float cross;
};

#endif
