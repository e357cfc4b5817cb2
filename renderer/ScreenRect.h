#ifndef RENDERER_SCREENRECT_H
#define RENDERER_SCREENRECT_H

// A pixel rectangle with inclusive bounds, plus the depth range a light or a
// shadow covers. Viewports are in window pixels with y up; scissors of a view
// are relative to its viewport. Plain value.

class kuScreenRect {
public:
	short x1, y1, x2, y2;
	float zmin, zmax;

	// Empty: the bounds are crossed, so any point added makes it a single pixel.
	void Clear() {
		x1 = y1 = 32000;
		x2 = y2 = -32000;
		zmin = 0.0f;
		zmax = 1.0f;
	}
	bool IsEmpty() const { return x1 > x2 || y1 > y2; }
	// Widens the bounds to hold the pixel; coordinates truncate towards zero.
	void AddPoint(float x, float y) {
		const short ix = (short)x;
		const short iy = (short)y;
		if (ix < x1) {
			x1 = ix;
		}
		if (ix > x2) {
			x2 = ix;
		}
		if (iy < y1) {
			y1 = iy;
		}
		if (iy > y2) {
			y2 = iy;
		}
	}
	// One pixel more on every side.
	void Expand() {
		x1--;
		y1--;
		x2++;
		y2++;
	}
	// The depth bounds are kept by both.
	void Intersect(const kuScreenRect& rect) {
		x1 = rect.x1 > x1 ? rect.x1 : x1;
		y1 = rect.y1 > y1 ? rect.y1 : y1;
		x2 = rect.x2 < x2 ? rect.x2 : x2;
		y2 = rect.y2 < y2 ? rect.y2 : y2;
	}
	void Union(const kuScreenRect& rect) {
		x1 = rect.x1 < x1 ? rect.x1 : x1;
		y1 = rect.y1 < y1 ? rect.y1 : y1;
		x2 = rect.x2 > x2 ? rect.x2 : x2;
		y2 = rect.y2 > y2 ? rect.y2 : y2;
	}
	bool Equals(const kuScreenRect& other) const {
		return x1 == other.x1 && x2 == other.x2 && y1 == other.y1 && y2 == other.y2;
	}
	int GetWidth() const { return x2 - x1 + 1; }
	int GetHeight() const { return y2 - y1 + 1; }
};

static_assert(sizeof(kuScreenRect) == 16, "the crop stack copies whole rectangles");

#endif
