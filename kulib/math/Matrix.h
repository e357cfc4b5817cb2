#ifndef KULIB_MATH_MATRIX_H
#define KULIB_MATH_MATRIX_H

// Fixed-size square float matrices, N rows of the vector of their size stored
// row after row; element [i][j] is component j of row i. Default construction
// leaves the elements undefined. An inverse that fails (|determinant| below
// 1e-14, or a singular pivot block for the fast form) returns false and leaves
// the matrix exactly as it was.
//
// A kuMat3 used as an orientation holds the forward, left and up axes as its
// rows; kuMat3 * kuVec3 is v.x * row 0 + v.y * row 1 + v.z * row 2 (local to
// world). kuMat4 * vector is the column product, rows dotted with the vector.

#include "kulib/math/Vector.h"

class kuAngles;
class kuQuat;
class kuCQuat;
class kuRotation;

constexpr double MATRIX_INVERSE_EPSILON = 1e-14;

// ==================== kuMat2

class kuMat2 {
public:
	kuMat2() = default;
	constexpr kuMat2(const kuVec2& x, const kuVec2& y) : mat{x, y} {}
	constexpr kuMat2(float xx, float xy, float yx, float yy) : mat{kuVec2(xx, xy), kuVec2(yx, yy)} {}

	const kuVec2& operator[](int index) const { return mat[index]; }
	kuVec2& operator[](int index) { return mat[index]; }
	kuMat2 operator-() const { return kuMat2(-mat[0], -mat[1]); }
	kuMat2 operator*(float a) const { return kuMat2(mat[0] * a, mat[1] * a); }
	kuVec2 operator*(const kuVec2& v) const { return kuVec2(mat[0] * v, mat[1] * v); }
	kuMat2 operator*(const kuMat2& a) const;
	kuMat2 operator+(const kuMat2& a) const { return kuMat2(mat[0] + a.mat[0], mat[1] + a.mat[1]); }
	kuMat2 operator-(const kuMat2& a) const { return kuMat2(mat[0] - a.mat[0], mat[1] - a.mat[1]); }

	bool Compare(const kuMat2& a) const { return mat[0] == a.mat[0] && mat[1] == a.mat[1]; }
	bool Compare(const kuMat2& a, float epsilon) const {
		return mat[0].Compare(a.mat[0], epsilon) && mat[1].Compare(a.mat[1], epsilon);
	}
	bool operator==(const kuMat2& a) const { return Compare(a); }
	bool operator!=(const kuMat2& a) const { return !Compare(a); }

	void Zero();
	void Identity();
	float Determinant() const { return mat[0].x * mat[1].y - mat[0].y * mat[1].x; }
	kuMat2 Transpose() const { return kuMat2(mat[0].x, mat[1].x, mat[0].y, mat[1].y); }
	kuMat2& TransposeSelf();
	// 1 / det in double precision.
	bool InverseSelf();
	bool InverseFastSelf();
	kuMat2 Inverse() const;

	int GetDimension() const { return 4; }
	const float* ToFloatPtr() const { return &mat[0].x; }
	float* ToFloatPtr() { return &mat[0].x; }
	const char* ToString(int precision = 2) const;

private:
	kuVec2 mat[2];
};

extern const kuMat2 mat2_zero;
extern const kuMat2 mat2_identity;

// ==================== kuMat3

class kuMat3 {
public:
	kuMat3() = default;
	constexpr kuMat3(const kuVec3& x, const kuVec3& y, const kuVec3& z) : mat{x, y, z} {}
	constexpr kuMat3(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz)
	    : mat{kuVec3(xx, xy, xz), kuVec3(yx, yy, yz), kuVec3(zx, zy, zz)} {}

	const kuVec3& operator[](int index) const { return mat[index]; }
	kuVec3& operator[](int index) { return mat[index]; }
	kuMat3 operator-() const { return kuMat3(-mat[0], -mat[1], -mat[2]); }
	kuMat3 operator*(float a) const { return kuMat3(mat[0] * a, mat[1] * a, mat[2] * a); }
	// v.x * row 0 + v.y * row 1 + v.z * row 2.
	kuVec3 operator*(const kuVec3& v) const {
		return kuVec3(v.x * mat[0].x + v.y * mat[1].x + v.z * mat[2].x,
		              v.x * mat[0].y + v.y * mat[1].y + v.z * mat[2].y,
		              v.x * mat[0].z + v.y * mat[1].z + v.z * mat[2].z);
	}
	// Plain product of the stored arrays: result[i][j] = sum over k of this[i][k] * a[k][j].
	kuMat3 operator*(const kuMat3& a) const;
	kuMat3 operator+(const kuMat3& a) const { return kuMat3(mat[0] + a.mat[0], mat[1] + a.mat[1], mat[2] + a.mat[2]); }
	kuMat3 operator-(const kuMat3& a) const { return kuMat3(mat[0] - a.mat[0], mat[1] - a.mat[1], mat[2] - a.mat[2]); }
	kuMat3& operator*=(const kuMat3& a) {
		*this = *this * a;
		return *this;
	}
	// The row-vector product v * M, the same as M * v above.
	friend kuVec3 operator*(const kuVec3& v, const kuMat3& m) { return m * v; }

	// Element-wise exact comparison, and within epsilon.
	bool Compare(const kuMat3& a) const { return mat[0] == a.mat[0] && mat[1] == a.mat[1] && mat[2] == a.mat[2]; }
	bool Compare(const kuMat3& a, float epsilon) const {
		return mat[0].Compare(a.mat[0], epsilon) && mat[1].Compare(a.mat[1], epsilon) &&
		       mat[2].Compare(a.mat[2], epsilon);
	}
	bool operator==(const kuMat3& a) const { return Compare(a); }
	bool operator!=(const kuMat3& a) const { return !Compare(a); }

	void Zero();
	void Identity();
	// Expansion along row 0, single precision.
	float Determinant() const;
	kuMat3 Transpose() const;
	kuMat3& TransposeSelf();
	// Cofactors in single precision, 1 / det in double.
	bool InverseSelf();
	bool InverseFastSelf();
	kuMat3 Inverse() const;

	// Orientation conversions; angles in degrees.
	kuAngles ToAngles() const;
	kuQuat ToQuat() const;
	// The quaternion with w made non-negative.
	kuCQuat ToCQuat() const;
	// Axis and angle in degrees, origin 0, this matrix as the valid cached axis; no axis snapping.
	kuRotation ToRotation() const;
	// Axis times angle in radians.
	kuVec3 ToAngularVelocity() const;

	// Inertia tensor moved with its centre of mass from centerOfMass by translation.
	kuMat3 InertiaTranslate(float mass, const kuVec3& centerOfMass, const kuVec3& translation) const;
	kuMat3& InertiaTranslateSelf(float mass, const kuVec3& centerOfMass, const kuVec3& translation);
	// Transpose(rotation) * this * rotation.
	kuMat3 InertiaRotate(const kuMat3& rotation) const;
	kuMat3& InertiaRotateSelf(const kuMat3& rotation);

	int GetDimension() const { return 9; }
	const float* ToFloatPtr() const { return &mat[0].x; }
	float* ToFloatPtr() { return &mat[0].x; }
	const char* ToString(int precision = 2) const;

private:
	kuVec3 mat[3];
};

extern const kuMat3 mat3_zero;
extern const kuMat3 mat3_identity;

// ==================== kuMat4

class kuMat4 {
public:
	kuMat4() = default;
	constexpr kuMat4(const kuVec4& x, const kuVec4& y, const kuVec4& z, const kuVec4& w) : mat{x, y, z, w} {}
	constexpr kuMat4(float xx, float xy, float xz, float xw, float yx, float yy, float yz, float yw, float zx, float zy,
	                 float zz, float zw, float wx, float wy, float wz, float ww)
	    : mat{kuVec4(xx, xy, xz, xw), kuVec4(yx, yy, yz, yw), kuVec4(zx, zy, zz, zw), kuVec4(wx, wy, wz, ww)} {}

	const kuVec4& operator[](int index) const { return mat[index]; }
	kuVec4& operator[](int index) { return mat[index]; }
	kuMat4 operator*(float a) const { return kuMat4(mat[0] * a, mat[1] * a, mat[2] * a, mat[3] * a); }
	kuVec4 operator*(const kuVec4& v) const { return kuVec4(mat[0] * v, mat[1] * v, mat[2] * v, mat[3] * v); }
	// A position: s = row 3 . (v, 1); s == 0 gives the zero vector, otherwise rows 0-2 . (v, 1) over s.
	kuVec3 operator*(const kuVec3& v) const;
	kuMat4 operator*(const kuMat4& a) const;
	kuMat4 operator+(const kuMat4& a) const;
	kuMat4 operator-(const kuMat4& a) const;

	bool Compare(const kuMat4& a) const;
	bool Compare(const kuMat4& a, float epsilon) const;
	bool operator==(const kuMat4& a) const { return Compare(a); }
	bool operator!=(const kuMat4& a) const { return !Compare(a); }

	void Zero();
	void Identity();
	float Determinant() const;
	kuMat4 Transpose() const;
	kuMat4& TransposeSelf();
	bool InverseSelf();
	// Block inverse in single precision; fails where the top-left 2 x 2 block is singular.
	bool InverseFastSelf();
	kuMat4 Inverse() const;

	int GetDimension() const { return 16; }
	const float* ToFloatPtr() const { return &mat[0].x; }
	float* ToFloatPtr() { return &mat[0].x; }
	const char* ToString(int precision = 2) const;

private:
	kuVec4 mat[4];
};

extern const kuMat4 mat4_zero;
extern const kuMat4 mat4_identity;

// ==================== kuMat5

class kuMat5 {
public:
	kuMat5() = default;
	constexpr kuMat5(const kuVec5& v0, const kuVec5& v1, const kuVec5& v2, const kuVec5& v3, const kuVec5& v4)
	    : mat{v0, v1, v2, v3, v4} {}
	// 25 floats, row after row.
	explicit kuMat5(const float src[5][5]);

	const kuVec5& operator[](int index) const { return mat[index]; }
	kuVec5& operator[](int index) { return mat[index]; }
	kuMat5 operator*(const kuMat5& a) const;
	bool Compare(const kuMat5& a) const;
	bool Compare(const kuMat5& a, float epsilon) const;
	bool operator==(const kuMat5& a) const { return Compare(a); }
	bool operator!=(const kuMat5& a) const { return !Compare(a); }

	void Zero();
	void Identity();
	float Determinant() const;
	kuMat5 Transpose() const;
	kuMat5& TransposeSelf();
	bool InverseSelf();
	// Block inverse with a 3 x 3 block A and a 2 x 2 block D, single precision.
	bool InverseFastSelf();
	kuMat5 Inverse() const;

	int GetDimension() const { return 25; }
	const float* ToFloatPtr() const { return &mat[0].x; }
	float* ToFloatPtr() { return &mat[0].x; }
	const char* ToString(int precision = 2) const;

private:
	kuVec5 mat[5];
};

extern const kuMat5 mat5_zero;
extern const kuMat5 mat5_identity;

// ==================== kuMat6

class kuMat6 {
public:
	kuMat6() = default;
	constexpr kuMat6(const kuVec6& v0, const kuVec6& v1, const kuVec6& v2, const kuVec6& v3, const kuVec6& v4,
	                 const kuVec6& v5)
	    : mat{v0, v1, v2, v3, v4, v5} {}
	explicit kuMat6(const float src[6][6]);

	const kuVec6& operator[](int index) const { return mat[index]; }
	kuVec6& operator[](int index) { return mat[index]; }
	kuMat6 operator*(const kuMat6& a) const;
	kuVec6 operator*(const kuVec6& v) const;
	bool Compare(const kuMat6& a) const;
	bool Compare(const kuMat6& a, float epsilon) const;
	bool operator==(const kuMat6& a) const { return Compare(a); }
	bool operator!=(const kuMat6& a) const { return !Compare(a); }

	void Zero();
	void Identity();
	float Determinant() const;
	kuMat6 Transpose() const;
	kuMat6& TransposeSelf();
	bool InverseSelf();
	// Block inverse with 3 x 3 blocks, single precision.
	bool InverseFastSelf();
	kuMat6 Inverse() const;

	int GetDimension() const { return 36; }
	const float* ToFloatPtr() const { return mat[0].p; }
	float* ToFloatPtr() { return mat[0].p; }
	const char* ToString(int precision = 2) const;

private:
	kuVec6 mat[6];
};

extern const kuMat6 mat6_zero;
extern const kuMat6 mat6_identity;

#endif
