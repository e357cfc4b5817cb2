#ifndef KULIB_MATH_VECTOR_H
#define KULIB_MATH_VECTOR_H

// Placeholder vectors: the members the library frame's colours use.

class kuVec3 {
public:
	float x, y, z;
	kuVec3() = default;
	constexpr kuVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
};

class kuVec4 {
public:
	float x, y, z, w;
	kuVec4() = default;
	constexpr kuVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
};

#endif
