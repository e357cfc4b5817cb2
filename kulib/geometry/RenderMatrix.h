#ifndef KULIB_GEOMETRY_RENDERMATRIX_H
#define KULIB_GEOMETRY_RENDERMATRIX_H

// kuRenderMatrix: the renderer's 4x4 matrix, sixteen floats row-major
// (m[4r + c]). Points are column vectors: component r of the product is
// m[r][0]x + m[r][1]y + m[r][2]z + m[r][3]. After a model-view-projection
// matrix ("mvp") a point is inside the view when -w < x, y, z < w (z = -w the
// near plane); window space is v / w * 0.5 + 0.5.
// Every operation is static, allocation-free and writes an output argument,
// which must not be one of its inputs. Any thread, on the caller's data.

#include <cstdint>

#include "kulib/Lib.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

// The eight corners of a frustum, by coordinate. Corner i takes bit 0 for x,
// bit 1 for y and bit 2 for z.
struct frustumCorners_t {
	float x[8];
	float y[8];
	float z[8];
};

// Result bits of kuRenderMatrix::CullFrustumCornersToPlane.
enum frustumCull_t { FRUSTUM_CULL_FRONT = 1, FRUSTUM_CULL_BACK = 2, FRUSTUM_CULL_CROSS = 3 };

class kuRenderMatrix {
public:
	float m[16];

	kuRenderMatrix() = default;
	constexpr kuRenderMatrix(float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3, float c0,
	                         float c1, float c2, float c3, float d0, float d1, float d2, float d3)
	    : m{a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3, d0, d1, d2, d3} {}

	const float* operator[](int row) const { return m + row * 4; }
	float* operator[](int row) { return m + row * 4; }
	kuVec4 GetRow(int row) const { return kuVec4(m[row * 4], m[row * 4 + 1], m[row * 4 + 2], m[row * 4 + 3]); }
	const float* Ptr() const { return m; }
	bool Compare(const kuRenderMatrix& a, float epsilon) const;

	// ---- construction
	// The axis rows become columns, the origin the fourth column.
	static void CreateFromOriginAxis(const kuVec3& origin, const kuMat3& axis, kuRenderMatrix& out);
	static void CreateFromOriginAxisScale(const kuVec3& origin, const kuMat3& axis, const kuVec3& scale,
	                                      kuRenderMatrix& out);
	// World to view: x right (-left), y up, looking down -z (forward).
	static void CreateViewMatrix(const kuVec3& origin, const kuMat3& axis, kuRenderMatrix& out);
	// zFar <= zNear (zFar 0 included) gives an infinite far plane.
	static void CreateProjectionMatrix(float xMin, float xMax, float yMin, float yMax, float zNear, float zFar,
	                                   kuRenderMatrix& out);
	// Fields of view in degrees; the offsets shift the window on the near plane.
	static void CreateProjectionMatrixFov(float xFov, float yFov, float zNear, float zFar, float xOffset, float yOffset,
	                                      kuRenderMatrix& out);

	// src applied after the map of the unit cube onto bounds.
	static void OffsetScaleForBounds(const kuRenderMatrix& src, const kuBounds& bounds, kuRenderMatrix& out);
	// The map of bounds onto the unit cube applied after src. An axis on which
	// the bounds are flat maps to the cube's middle instead of dividing by zero.
	static void InverseOffsetScaleForBounds(const kuRenderMatrix& src, const kuBounds& bounds, kuRenderMatrix& out);

	static void Transpose(const kuRenderMatrix& src, kuRenderMatrix& out);
	// out = a * b.
	static void Multiply(const kuRenderMatrix& a, const kuRenderMatrix& b, kuRenderMatrix& out);
	// False, leaving out untouched, when |determinant| < 1e-16.
	static bool Inverse(const kuRenderMatrix& src, kuRenderMatrix& out);
	// For rotation and translation only.
	static void InverseByTranspose(const kuRenderMatrix& src, kuRenderMatrix& out);
	// In double precision; false, leaving out untouched, when src is singular
	// or its inverse does not fit in floats.
	static bool InverseByDoubles(const kuRenderMatrix& src, kuRenderMatrix& out);

	static void CopyMatrix(const kuRenderMatrix& src, kuVec4& row0, kuVec4& row1, kuVec4& row2, kuVec4& row3);
	// The rows, and whether the matrix mirrors space (negative determinant).
	static void SetMVP(const kuRenderMatrix& mvp, kuVec4& row0, kuVec4& row1, kuVec4& row2, kuVec4& row3,
	                   bool& negativeDeterminant);
	static void SetMVPForBounds(const kuRenderMatrix& mvp, const kuBounds& bounds, kuVec4& row0, kuVec4& row1,
	                            kuVec4& row2, kuVec4& row3, bool& negativeDeterminant);
	static void SetMVPForInverseProject(const kuRenderMatrix& mvp, const kuRenderMatrix& inverseProject, kuVec4& row0,
	                                    kuVec4& row1, kuVec4& row2, kuVec4& row3, bool& negativeDeterminant);

	// ---- culling: outBits gets one bit per clip plane (1 -x, 2 +x, 4 -y, 8 +y,
	// 16 -z, 32 +z) that the tested points all lie outside of; a point on a
	// plane is outside it. zeroToOne uses 0 < x, y, z < w instead of -w..w.
	static bool CullPointToMVPbits(const kuRenderMatrix& mvp, const kuVec3& point, byte& outBits, bool zeroToOne);
	static bool CullBoundsToMVPbits(const kuRenderMatrix& mvp, const kuBounds& bounds, byte& outBits, bool zeroToOne);
	// The corners and where each meets clipPlane along extrudeDirection (at
	// infinity when the direction runs parallel to the plane).
	static bool CullExtrudedBoundsToMVPbits(const kuRenderMatrix& mvp, const kuBounds& bounds,
	                                        const kuVec3& extrudeDirection, const kuPlane& clipPlane, byte& outBits,
	                                        bool zeroToOne);

	// ---- projection: the projected box in clip space (x, y, z / w), or with
	// windowSpace in 0..1. Nothing of the box in view leaves projected cleared.
	// Unclipped: a corner behind the eye widens x and y to everything.
	static void ProjectedBounds(kuBounds& projected, const kuRenderMatrix& mvp, const kuBounds& bounds,
	                            bool windowSpace);
	// Clipped to the near plane only, so x and y may reach past the view.
	static void ProjectedNearClippedBounds(kuBounds& projected, const kuRenderMatrix& mvp, const kuBounds& bounds,
	                                       bool windowSpace);
	// Clipped to the whole view volume; a box reaching the near plane gets min z -1,
	// as does any box when mvp cannot be inverted (the wider answer is the safe one).
	static void ProjectedFullyClippedBounds(kuBounds& projected, const kuRenderMatrix& mvp, const kuBounds& bounds,
	                                        bool windowSpace);

	// ---- depth ranges (z / w, or 0..1 with windowSpace)
	static void DepthBoundsForBounds(float& min, float& max, const kuRenderMatrix& mvp, const kuBounds& bounds,
	                                 bool windowSpace);
	static void DepthBoundsForExtrudedBounds(float& min, float& max, const kuRenderMatrix& mvp, const kuBounds& bounds,
	                                         const kuVec3& extrudeDirection, const kuPlane& clipPlane,
	                                         bool windowSpace);
	// The shadow volume the box casts away from the light, closed at infinity;
	// min -1 when the viewer is inside it, or when mvp cannot be inverted.
	static void DepthBoundsForShadowBounds(float& min, float& max, const kuRenderMatrix& mvp, const kuBounds& bounds,
	                                       const kuVec3& localLightOrigin, bool windowSpace);

	// ---- frustums
	// Left, right, bottom, top, near, far, facing inwards.
	static void GetFrustumPlanes(kuPlane planes[6], const kuRenderMatrix& frustum, bool zeroToOne, bool normalize);
	// The corners of frustumBounds carried through frustumTransform and divided by w.
	static void GetFrustumCorners(frustumCorners_t& corners, const kuRenderMatrix& frustumTransform,
	                              const kuBounds& frustumBounds);
	// FRUSTUM_CULL_FRONT, _BACK or _CROSS; a corner on the plane is in front.
	static int CullFrustumCornersToPlane(const frustumCorners_t& corners, const kuPlane& plane);
};

extern const kuRenderMatrix renderMatrix_identity;
extern const kuRenderMatrix renderMatrix_flipToOpenGL;
extern const kuRenderMatrix renderMatrix_windowSpaceToClipSpace;

#endif
