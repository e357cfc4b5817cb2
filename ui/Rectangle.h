#ifndef UI_RECTANGLE_H
#define UI_RECTANGLE_H

// kuRectangle: a GUI rectangle in virtual-screen units (640 x 480): corner, width and height.

#include "kulib/math/Vector.h"

class kuRectangle {
public:
	float x = 0, y = 0, w = 0, h = 0;

	kuRectangle() {}
	kuRectangle(float ix, float iy, float iw, float ih) : x(ix), y(iy), w(iw), h(ih) {}
	float Bottom() const { return y + h; }
	float Right() const { return x + w; }
	kuVec4 ToVec4() const { return kuVec4(x, y, w, h); }
	const char* ToString() const { return ToVec4().ToString(2); }
	// "%.2f %.2f %.2f %.2f" in the next of eight rotating buffers; any float fits.
	const char* String() const;
	kuRectangle& operator=(const kuVec4& v) {
		x = v.x;
		y = v.y;
		w = v.z;
		h = v.w;
		return *this;
	}
	bool operator==(const kuRectangle& r) const { return x == r.x && y == r.y && w == r.w && h == r.h; }
	float& operator[](int index) { return (&x)[index]; }
	float operator[](int index) const { return (&x)[index]; }
};

#endif
