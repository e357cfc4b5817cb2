/*
 * Builds, multiplies and inverts 4 x 4 matrices for column vectors, and uses them to cull, project
 * and depth-bound boxes, extruded boxes and shadow volumes. The box queries bring corners to clip
 * space, test or clip them there against planes c = +-w, and divide by w only afterwards, because
 * the quotient means nothing at or behind the eye. Compile-time tables of faces and silhouette
 * edges depend on the corner order of BoxCorner. Nothing here keeps changing state; results leave
 * through the out parameters.
 */
#include "kulib/geometry/RenderMatrix.h"

#include <cmath>

const kuRenderMatrix renderMatrix_identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const kuRenderMatrix renderMatrix_flipToOpenGL(0, -1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1);
const kuRenderMatrix renderMatrix_windowSpaceToClipSpace(2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 2, -1, 0, 0, 0, 1);

namespace {

const float LARGE = 1e30f;

// ---- box tables

// Faces -x, -y, -z, +x, +y, +z as corners in kuBounds::ToPoints order.
const int16_t boxPolygonVertices[6][4] = {
    {0, 3, 7, 4}, {0, 1, 5, 4}, {0, 1, 2, 3}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 5, 6, 7},
};

const int16_t boxEdgeVertices[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// The two faces that share each edge.
constexpr int boxEdgeFaces[12][2] = {
    {1, 2}, {2, 3}, {2, 4}, {0, 2}, {1, 5}, {3, 5}, {4, 5}, {0, 5}, {0, 1}, {1, 3}, {3, 4}, {0, 4},
};

struct frontPolygons_t {
	byte indices[7];
	byte count;
};
struct silhouetteEdges_t {
	byte indices[12];
	byte count;
};

// Faces a light sees for each set of front bits; with no bit set (light inside) all six.
constexpr frontPolygons_t MakeFrontPolygons(int bits) {
	frontPolygons_t row{};
	for (int face = 0; face < 6; face++) {
		if (bits == 0 || (bits & (1 << face)) != 0) {
			row.indices[row.count++] = static_cast<byte>(face);
		}
	}
	return row;
}

// Edges between a front and a back face; with the light inside, all twelve.
constexpr silhouetteEdges_t MakeSilhouetteEdges(int bits) {
	silhouetteEdges_t row{};
	for (int edge = 0; edge < 12; edge++) {
		const bool front0 = (bits & (1 << boxEdgeFaces[edge][0])) != 0;
		const bool front1 = (bits & (1 << boxEdgeFaces[edge][1])) != 0;
		// Equal flags mean that the edge is not on the outline. For bits 1 only the pairs
		// containing face 0 differ: edges 3, 7, 8 and 11.
		if (bits == 0 || front0 != front1) {
			row.indices[row.count++] = static_cast<byte>(edge);
		}
	}
	return row;
}

template <class ROW, int N, ROW (*MAKE)(int)>
struct boxTable_t {
	ROW rows[N];
	constexpr boxTable_t() : rows{} {
		for (int i = 0; i < N; i++) {
			rows[i] = MAKE(i);
		}
	}
};

constexpr boxTable_t<frontPolygons_t, 64, MakeFrontPolygons> boxFrontPolygonsForFrontBits;
constexpr boxTable_t<silhouetteEdges_t, 64, MakeSilhouetteEdges> boxSilhouetteEdgesForFrontBits;

static_assert(boxSilhouetteEdgesForFrontBits.rows[1].count == 4 &&
              boxSilhouetteEdgesForFrontBits.rows[1].indices[0] == 3);
// With two adjacent faces in front their shared edge drops out, leaving six. Row 63 needs a light
// beyond opposite faces at once, which only inverted bounds can give.
static_assert(boxSilhouetteEdgesForFrontBits.rows[3].count == 6 && boxSilhouetteEdgesForFrontBits.rows[63].count == 0);
static_assert(boxFrontPolygonsForFrontBits.rows[0].count == 6 && boxFrontPolygonsForFrontBits.rows[63].count == 6);

// ---- small helpers

// Corner i of bounds in kuBounds::ToPoints order.
kuVec3 BoxCorner(const kuBounds& bounds, int i) {
	// The exclusive or makes x run 0, 1, 1, 0 for i = 0..3, so these corners go round the face
	// instead of crossing it. Corner 2 is max x, max y, min z.
	return kuVec3(bounds[(i ^ (i >> 1)) & 1].x, bounds[(i >> 1) & 1].y, bounds[(i >> 2) & 1].z);
}

kuVec4 Transform(const kuRenderMatrix& m, const kuVec3& p) {
	return kuVec4(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
	              m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
	              m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3],
	              m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3]);
}

// Treats d as having w 0, which drops column 3: the result is the clip-space image of the point at
// infinity along d.
kuVec4 TransformDir(const kuRenderMatrix& m, const kuVec3& d) {
	return kuVec4(m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
	              m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z, m[3][0] * d.x + m[3][1] * d.y + m[3][2] * d.z);
}

// The eight corners of bounds in clip space, in kuBounds::ToPoints order. Each
// row's terms per axis are computed once and summed per corner.
void TransformCorners(const kuRenderMatrix& m, const kuBounds& bounds, kuVec4 out[8]) {
	float terms[3][2][4];
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			for (int r = 0; r < 4; r++) {
				terms[axis][side][r] = m[r][axis] * bounds[side][axis];
			}
		}
	}
	for (int i = 0; i < 8; i++) {
		const float* x = terms[0][(i ^ (i >> 1)) & 1];
		const float* y = terms[1][(i >> 1) & 1];
		const float* z = terms[2][(i >> 2) & 1];
		out[i].Set(x[0] + y[0] + z[0] + m[0][3], x[1] + y[1] + z[1] + m[1][3], x[2] + y[2] + z[2] + m[2][3],
		           x[3] + y[3] + z[3] + m[3][3]);
	}
}

// Bits of the planes the clip point is inside of.
int InsideBits(const kuVec4& c, bool zeroToOne) {
	// The comparisons are strict, so a point exactly on a plane gets no inside bit for it. With
	// zeroToOne the lower limit is 0 on all three axes.
	const float minW = zeroToOne ? 0.0f : -c.w;
	int bits = 0;
	bits |= (c.x > minW) ? 1 : 0;
	bits |= (c.x < c.w) ? 2 : 0;
	bits |= (c.y > minW) ? 4 : 0;
	bits |= (c.y < c.w) ? 8 : 0;
	bits |= (c.z > minW) ? 16 : 0;
	bits |= (c.z < c.w) ? 32 : 0;
	return bits;
}

float WindowClamp(float v) {
	v = v * 0.5f + 0.5f;
	return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void ClearLarge(kuBounds& b) {
	// Starts inverted, so the first point added sets both ends. With no point added, WindowSpace
	// leaves min 1 and max 0, which is still inverted.
	b[0].Set(LARGE, LARGE, LARGE);
	b[1].Set(-LARGE, -LARGE, -LARGE);
}

void WindowSpace(kuBounds& b) {
	for (int i = 0; i < 3; i++) {
		b[0][i] = WindowClamp(b[0][i]);
		b[1][i] = WindowClamp(b[1][i]);
	}
}

// The cofactor inverse in T; false for |det| < minDet.
template <class T>
bool InverseT(const kuRenderMatrix& src, T out[16], T& det) {
	// Nothing is divided here: out receives the cofactors already transposed and det the
	// determinant; Inverse and InverseByDoubles judge det and scale by its reciprocal.
	T a[4][4];
	for (int r = 0; r < 4; r++) {
		for (int c = 0; c < 4; c++) {
			a[r][c] = static_cast<T>(src[r][c]);
		}
	}
	// s0-s5 are the 2x2 determinants of rows 0 and 1, c0-c5 those of rows 2 and 3, over the column
	// pairs 01, 02, 03, 12, 13, 23 in that order.
	const T s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
	const T s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
	const T s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
	const T s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
	const T s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
	const T s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
	const T c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
	const T c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
	const T c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
	const T c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
	const T c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
	const T c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
	// the determinant through the 3x3 minors of rows 0-2, expanded along row 3,
	// so that refusals and the mirror flag round the same way everywhere
	const T t012 = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
	const T t013 = a[2][0] * s4 - a[2][1] * s2 + a[2][3] * s0;
	const T t023 = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
	const T t123 = a[2][1] * s5 - a[2][2] * s4 + a[2][3] * s3;
	det = -a[3][0] * t123 + a[3][1] * t023 - a[3][2] * t013 + a[3][3] * t012;
	if (out == nullptr) {
		return true;
	}
	out[0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
	out[1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
	out[2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
	out[3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
	out[4] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
	out[5] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
	out[6] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
	out[7] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
	out[8] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
	out[9] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
	out[10] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
	out[11] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
	out[12] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
	out[13] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
	out[14] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
	out[15] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
	return true;
}

float Determinant(const kuRenderMatrix& m) {
	float det;
	InverseT<float>(m, nullptr, det);
	return det;
}

void ToRows(const kuRenderMatrix& m, kuVec4& r0, kuVec4& r1, kuVec4& r2, kuVec4& r3) {
	r0 = m.GetRow(0);
	r1 = m.GetRow(1);
	r2 = m.GetRow(2);
	r3 = m.GetRow(3);
}

// ---- homogeneous clipping

// Clips a convex polygon against c = sign * w (c the axis coordinate); newPoints
// needs room for twice count. Returns the new count.
int ClipHomogeneousPolygonToSide_Generic(kuVec4* newPoints, const kuVec4* points, int count, int axis, float sign) {
	bool inside[2 * 16];
	for (int i = 0; i < count; i++) {
		const int j = (i + 1 == count) ? 0 : i + 1;
		const kuVec4& pi = points[i];
		const kuVec4& pj = points[j];
		inside[i] = pi.w > sign * pi[axis];
		// These differences vanish on the plane. With axis z and sign -1, z -3, w 1 gives di = 2
		// and z 1, w 1 gives dj = -2, so f = 0.5 and the new point has z -1, w 1.
		const float di = sign * pi.w - pi[axis];
		const float dj = sign * pj.w - pj[axis];
		float f;
		// An edge parallel to the plane has no crossing, and f = 1 avoids dividing by zero. The
		// clamp below keeps rounding from placing a point beyond the edge.
		if (kuMath::Fabs(di - dj) <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
			f = 1.0f;
		} else {
			f = di / (di - dj);
			f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
		}
		// Every point and its edge crossing are stored first, two entries per input point, which
		// is why newPoints needs twice count and must not overlap points.
		newPoints[2 * i] = pi;
		newPoints[2 * i + 1] = pi + (pj - pi) * f;
	}
	int kept = 0;
	for (int i = 0; i < count; i++) {
		const int j = (i + 1 == count) ? 0 : i + 1;
		if (inside[i]) {
			// Compacting in place works because kept is at most 2 * i here, so a write never
			// overtakes an entry still to be read. Point before crossing preserves the winding
			// order.
			newPoints[kept++] = newPoints[2 * i];
		}
		if (inside[i] != inside[j]) {
			newPoints[kept++] = newPoints[2 * i + 1];
		}
	}
	return kept;
}

// Clips four points in place to the view volume; points needs room for 18.
int ClipHomogeneousPolygonToUnitCube_Generic(kuVec4* points, int count) {
	kuAssert(count == 4);
	// a flat convex quad gains at most one point per plane; the caps only bite
	// when non-finite coordinates break that, and keep the writes in the buffers
	const auto cap = [](int n, int limit) { return n < limit ? n : limit; };
	kuVec4 newPoints[2 * 16];
	// The near and far planes come first, then y and x. The passes alternate between the two
	// buffers, and their even number leaves the result in points.
	count = cap(ClipHomogeneousPolygonToSide_Generic(newPoints, points, cap(count, 4), 2, -1.0f), 5);
	count = cap(ClipHomogeneousPolygonToSide_Generic(points, newPoints, count, 2, +1.0f), 6);
	count = cap(ClipHomogeneousPolygonToSide_Generic(newPoints, points, count, 1, -1.0f), 7);
	count = cap(ClipHomogeneousPolygonToSide_Generic(points, newPoints, count, 1, +1.0f), 8);
	count = cap(ClipHomogeneousPolygonToSide_Generic(newPoints, points, count, 0, -1.0f), 9);
	// Up to 9 points enter this pass and 2 * 9 = 18 entries are written before compaction, hence
	// the room for 18; at most 10 are kept.
	count = cap(ClipHomogeneousPolygonToSide_Generic(points, newPoints, count, 0, +1.0f), 10);
	return count;
}

// Clips four points in place to the near plane only; points needs room for 8.
int ClipHomogeneousPolygonToNearPlane(kuVec4* points, int count) {
	kuVec4 newPoints[2 * 4];
	count = ClipHomogeneousPolygonToSide_Generic(newPoints, points, count, 2, -1.0f);
	for (int i = 0; i < count; i++) {
		points[i] = newPoints[i];
	}
	return count;
}

// Whether the centre of the near plane lies in bounds grown by 0.1, in the
// space mvp maps from. A singular mvp has no such point: answer yes, which
// only widens the caller's result.
bool NearPlaneCenter(const kuRenderMatrix& mvp, kuVec3& center) {
	kuRenderMatrix inverse;
	if (!kuRenderMatrix::Inverse(mvp, inverse)) {
		// False tells the caller that no centre exists, and center is left unset; both callers
		// then take the near depth as reached.
		return false;
	}
	// Multiplies the inverse by the clip point (0, 0, -1, 1), which amounts to column 3 minus
	// column 2; dividing by the resulting w returns it to the space of the box.
	const float w = inverse[3][3] - inverse[3][2];
	if (kuMath::Fabs(w) <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
		return false;
	}
	const float invW = 1.0f / w;
	center.Set((inverse[0][3] - inverse[0][2]) * invW, (inverse[1][3] - inverse[1][2]) * invW,
	           (inverse[2][3] - inverse[2][2]) * invW);
	return true;
}

// Where the line from p along dir meets the plane, as a clip point; at
// infinity along dir when the line runs parallel to the plane.
kuVec4 ExtrudedClipPoint(const kuRenderMatrix& mvp, const kuVec3& p, const kuVec3& dir, const kuPlane& plane,
                         float invDirDotNormal, bool parallel) {
	if (parallel) {
		return TransformDir(mvp, dir);
	}
	// At distance 6 with dir * normal = -2 the factor is 0.5, so p moves by 3 * dir and its
	// distance falls by 6 to 0.
	return Transform(mvp, p + dir * (plane.Distance(p) * invDirDotNormal));
}

}  // namespace

bool kuRenderMatrix::Compare(const kuRenderMatrix& a, float epsilon) const {
	for (int i = 0; i < 16; i++) {
		if (kuMath::Fabs(m[i] - a.m[i]) > epsilon) {
			return false;
		}
	}
	return true;
}

// ---- construction

void kuRenderMatrix::CreateFromOriginAxis(const kuVec3& origin, const kuMat3& axis, kuRenderMatrix& out) {
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			out[r][c] = axis[c][r];
		}
		out[r][3] = origin[r];
	}
	out[3][0] = out[3][1] = out[3][2] = 0.0f;
	out[3][3] = 1.0f;
}

void kuRenderMatrix::CreateFromOriginAxisScale(const kuVec3& origin, const kuMat3& axis, const kuVec3& scale,
                                               kuRenderMatrix& out) {
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			out[r][c] = scale[c] * axis[c][r];
		}
		out[r][3] = origin[r];
	}
	out[3][0] = out[3][1] = out[3][2] = 0.0f;
	out[3][3] = 1.0f;
}

void kuRenderMatrix::CreateViewMatrix(const kuVec3& origin, const kuMat3& axis, kuRenderMatrix& out) {
	const kuVec3 rows[3] = {-axis[1], axis[2], -axis[0]};
	for (int r = 0; r < 3; r++) {
		out[r][0] = rows[r].x;
		out[r][1] = rows[r].y;
		out[r][2] = rows[r].z;
		out[r][3] = -(rows[r] * origin);
	}
	out[3][0] = out[3][1] = out[3][2] = 0.0f;
	out[3][3] = 1.0f;
}

void kuRenderMatrix::CreateProjectionMatrix(float xMin, float xMax, float yMin, float yMax, float zNear, float zFar,
                                            kuRenderMatrix& out) {
	const float width = xMax - xMin;
	const float height = yMax - yMin;
	out[0][0] = 2.0f * zNear / width;
	out[0][1] = 0.0f;
	out[0][2] = (xMax + xMin) / width;
	out[0][3] = 0.0f;
	out[1][0] = 0.0f;
	out[1][1] = 2.0f * zNear / height;
	out[1][2] = (yMax + yMin) / height;
	out[1][3] = 0.0f;
	out[2][0] = 0.0f;
	out[2][1] = 0.0f;
	// A zFar not beyond zNear selects the infinite form. With near 1 and far 3 the entries are -2
	// and -3, so z -1 gives -1 / 1 = -1 and z -3 gives 3 / 3 = 1.
	if (zNear < zFar) {
		const float depth = zFar - zNear;
		out[2][2] = -(zFar + zNear) / depth;
		out[2][3] = -2.0f * zFar * zNear / depth;
	} else {
		// infinite far plane
		out[2][2] = -1.0f;
		out[2][3] = -2.0f * zNear;
	}
	out[3][0] = 0.0f;
	out[3][1] = 0.0f;
	// Makes clip w the distance in front of the eye; points behind it get a negative w, which the
	// w tests in the projection and depth functions look for.
	out[3][2] = -1.0f;
	out[3][3] = 0.0f;
}

void kuRenderMatrix::CreateProjectionMatrixFov(float xFov, float yFov, float zNear, float zFar, float xOffset,
                                               float yOffset, kuRenderMatrix& out) {
	// The angles are full widths in degrees: 90 at zNear 1 gives xMax 1. The offsets slide the
	// window on the near plane, in the units of zNear.
	const float xMax = zNear * kuMath::Tan(xFov * kuMath::M_DEG2RAD * 0.5f);
	const float yMax = zNear * kuMath::Tan(yFov * kuMath::M_DEG2RAD * 0.5f);
	CreateProjectionMatrix(xOffset - xMax, xOffset + xMax, yOffset - yMax, yOffset + yMax, zNear, zFar, out);
}

void kuRenderMatrix::OffsetScaleForBounds(const kuRenderMatrix& src, const kuBounds& bounds, kuRenderMatrix& out) {
	// src is applied after a map from the -1..1 cube to bounds. For bounds 2..6 on x, offset is 4
	// and scale 2, so -1 goes to 2 and 1 to 6.
	const kuVec3 offset = (bounds[1] + bounds[0]) * 0.5f;
	const kuVec3 scale = (bounds[1] - bounds[0]) * 0.5f;
	for (int r = 0; r < 4; r++) {
		out[r][0] = src[r][0] * scale.x;
		out[r][1] = src[r][1] * scale.y;
		out[r][2] = src[r][2] * scale.z;
		// Needs the unscaled columns of src after those of out have been written, so out must not
		// be the same matrix as src.
		out[r][3] = src[r][0] * offset.x + src[r][3] + src[r][1] * offset.y + src[r][2] * offset.z;
	}
}

void kuRenderMatrix::InverseOffsetScaleForBounds(const kuRenderMatrix& src, const kuBounds& bounds,
                                                 kuRenderMatrix& out) {
	for (int r = 0; r < 3; r++) {
		const float extent = bounds[1][r] - bounds[0][r];
		// Here the map to the -1..1 cube follows src: for 2..6 the scale is 0.5 and the offset 4,
		// so 6 becomes 1. A flat extent gets scale 0, which collapses its row to 0.
		const float scale = kuMath::Fabs(extent) > kuMath::FLT_SMALLEST_NON_DENORMAL ? 2.0f / extent : 0.0f;
		const float offset = (bounds[0][r] + bounds[1][r]) * 0.5f;
		out[r][0] = src[r][0] * scale;
		out[r][1] = src[r][1] * scale;
		out[r][2] = src[r][2] * scale;
		out[r][3] = (src[r][3] - offset) * scale;
	}
	for (int c = 0; c < 4; c++) {
		out[3][c] = src[3][c];
	}
}

void kuRenderMatrix::Transpose(const kuRenderMatrix& src, kuRenderMatrix& out) {
	for (int r = 0; r < 4; r++) {
		for (int c = 0; c < 4; c++) {
			// Elements are read after their mirror positions are written, so src and out must be
			// different matrices.
			out[r][c] = src[c][r];
		}
	}
}

void kuRenderMatrix::Multiply(const kuRenderMatrix& a, const kuRenderMatrix& b, kuRenderMatrix& out) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			// The product applies b first and then a. out must differ from both, since their rows
			// are still being read while it is filled.
			out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
		}
	}
}

bool kuRenderMatrix::Inverse(const kuRenderMatrix& src, kuRenderMatrix& out) {
	// Collected locally, so src and out may be the same matrix and a refusal leaves out unchanged.
	float inverse[16];
	float det;
	InverseT<float>(src, inverse, det);
	if (!(kuMath::Fabs(det) >= 1e-16f)) {  // also refuses a NaN determinant
		return false;
	}
	const float invDet = 1.0f / det;
	for (int i = 0; i < 16; i++) {
		out.m[i] = inverse[i] * invDet;
	}
	return true;
}

void kuRenderMatrix::InverseByTranspose(const kuRenderMatrix& src, kuRenderMatrix& out) {
	// Holds for an unscaled rotation plus translation only: there the transpose undoes the
	// rotation, and the new translation is minus the old one turned by it.
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			out[r][c] = src[c][r];
		}
	}
	for (int i = 0; i < 3; i++) {
		out[i][3] = -(src[0][i] * src[0][3] + src[1][i] * src[1][3] + src[2][i] * src[2][3]);
	}
	out[3][0] = out[3][1] = out[3][2] = 0.0f;
	out[3][3] = 1.0f;
}

bool kuRenderMatrix::InverseByDoubles(const kuRenderMatrix& src, kuRenderMatrix& out) {
	double inverse[16];
	double det;
	InverseT<double>(src, inverse, det);
	// Only an exactly zero or non-finite determinant is refused, so matrices below the 1e-16 limit
	// of Inverse can still be inverted here.
	if (det == 0.0 || !std::isfinite(det)) {
		return false;
	}
	const double invDet = 1.0 / det;
	float result[16];
	for (int i = 0; i < 16; i++) {
		result[i] = static_cast<float>(inverse[i] * invDet);
		if (!std::isfinite(result[i])) {
			return false;
		}
	}
	for (int i = 0; i < 16; i++) {
		out.m[i] = result[i];
	}
	return true;
}

void kuRenderMatrix::CopyMatrix(const kuRenderMatrix& src, kuVec4& row0, kuVec4& row1, kuVec4& row2, kuVec4& row3) {
	ToRows(src, row0, row1, row2, row3);
}

void kuRenderMatrix::SetMVP(const kuRenderMatrix& mvp, kuVec4& row0, kuVec4& row1, kuVec4& row2, kuVec4& row3,
                            bool& negativeDeterminant) {
	ToRows(mvp, row0, row1, row2, row3);
	// With a positive window and zNear, CreateProjectionMatrix alone has a negative determinant,
	// out[0][0] * out[1][1] * out[2][3]; a mirroring model matrix then turns the product's
	// determinant positive.
	negativeDeterminant = Determinant(mvp) < 0.0f;
}

void kuRenderMatrix::SetMVPForBounds(const kuRenderMatrix& mvp, const kuBounds& bounds, kuVec4& row0, kuVec4& row1,
                                     kuVec4& row2, kuVec4& row3, bool& negativeDeterminant) {
	kuRenderMatrix m;
	OffsetScaleForBounds(mvp, bounds, m);
	SetMVP(m, row0, row1, row2, row3, negativeDeterminant);
}

void kuRenderMatrix::SetMVPForInverseProject(const kuRenderMatrix& mvp, const kuRenderMatrix& inverseProject,
                                             kuVec4& row0, kuVec4& row1, kuVec4& row2, kuVec4& row3,
                                             bool& negativeDeterminant) {
	kuRenderMatrix m;
	Multiply(mvp, inverseProject, m);
	SetMVP(m, row0, row1, row2, row3, negativeDeterminant);
}

// ---- culling

bool kuRenderMatrix::CullPointToMVPbits(const kuRenderMatrix& mvp, const kuVec3& point, byte& outBits, bool zeroToOne) {
	// Flipping with 63 turns inside bits into outside bits. Clip point (0.5, -2, 0, 1) fails only
	// y > -w, giving 59, so outBits is 4.
	const int bits = InsideBits(Transform(mvp, point), zeroToOne) ^ 63;
	outBits = static_cast<byte>(bits);
	return bits != 0;
}

bool kuRenderMatrix::CullBoundsToMVPbits(const kuRenderMatrix& mvp, const kuBounds& bounds, byte& outBits,
                                         bool zeroToOne) {
	kuVec4 corners[8];
	TransformCorners(mvp, bounds, corners);
	int bits = 0;
	for (int i = 0; i < 8; i++) {
		// After the flip a plane's bit survives only if all eight corners are outside that plane.
		// A box outside the frustum near one of its edges may therefore go unreported.
		bits |= InsideBits(corners[i], zeroToOne);
	}
	bits ^= 63;
	outBits = static_cast<byte>(bits);
	return bits != 0;
}

bool kuRenderMatrix::CullExtrudedBoundsToMVPbits(const kuRenderMatrix& mvp, const kuBounds& bounds,
                                                 const kuVec3& extrudeDirection, const kuPlane& clipPlane,
                                                 byte& outBits, bool zeroToOne) {
	const float dirDotNormal = extrudeDirection * clipPlane.Normal();
	// A corner reaches the plane after -distance / dirDotNormal steps of the direction; with a dot
	// product near zero it never does, and the corner is sent to infinity instead.
	const bool parallel = kuMath::Fabs(dirDotNormal) <= kuMath::FLT_SMALLEST_NON_DENORMAL;
	const float invDirDotNormal = parallel ? 0.0f : -1.0f / dirDotNormal;
	int bits = 0;
	for (int i = 0; i < 8; i++) {
		const kuVec3 p = BoxCorner(bounds, i);
		bits |= InsideBits(Transform(mvp, p), zeroToOne);
		bits |=
		    InsideBits(ExtrudedClipPoint(mvp, p, extrudeDirection, clipPlane, invDirDotNormal, parallel), zeroToOne);
	}
	bits ^= 63;
	outBits = static_cast<byte>(bits);
	return bits != 0;
}

// ---- projection

void kuRenderMatrix::ProjectedBounds(kuBounds& projected, const kuRenderMatrix& mvp, const kuBounds& bounds,
                                     bool windowSpace) {
	// Projects the corners without clipping, so one corner at or behind the eye opens x and y
	// completely; ProjectedNearClippedBounds gives a tighter answer for such boxes.
	ClearLarge(projected);
	for (int i = 0; i < 8; i++) {
		const kuVec3 p = BoxCorner(bounds, i);
		const kuVec4 c = Transform(mvp, p);
		if (c.w <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
			// on or behind the eye plane: everything sideways, the far depth still from the others
			projected[0].Set(-LARGE, -LARGE, -LARGE);
			projected[1].x = LARGE;
			projected[1].y = LARGE;
			continue;
		}
		const float invW = 1.0f / c.w;
		projected.AddPoint(kuVec3(c.x * invW, c.y * invW, c.z * invW));
	}
	if (windowSpace) {
		WindowSpace(projected);
	}
}

void kuRenderMatrix::ProjectedNearClippedBounds(kuBounds& projected, const kuRenderMatrix& mvp, const kuBounds& bounds,
                                                bool windowSpace) {
	kuVec4 clipped[8];
	TransformCorners(mvp, bounds, clipped);
	ClearLarge(projected);
	for (int f = 0; f < 6; f++) {
		kuVec4 points[8];
		for (int j = 0; j < 4; j++) {
			points[j] = clipped[boxPolygonVertices[f][j]];
		}
		// Whole faces are clipped because the near plane cuts edges at points that are no corner
		// of the box. A box wholly behind it adds no points and leaves the bounds inverted.
		const int count = ClipHomogeneousPolygonToNearPlane(points, 4);
		for (int j = 0; j < count; j++) {
			// in front of the near plane w is positive unless the projection has no near distance
			if (points[j].w <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
				continue;
			}
			const float invW = 1.0f / points[j].w;
			projected.AddPoint(kuVec3(points[j].x * invW, points[j].y * invW, points[j].z * invW));
		}
	}
	if (windowSpace) {
		WindowSpace(projected);
	}
}

void kuRenderMatrix::ProjectedFullyClippedBounds(kuBounds& projected, const kuRenderMatrix& mvp, const kuBounds& bounds,
                                                 bool windowSpace) {
	kuVec4 clipped[8];
	TransformCorners(mvp, bounds, clipped);
	// Each of the six faces leaves at most 10 points, and clipping works in place at the tail,
	// where it needs 18 entries of room.
	kuVec4 points[6 * 10 + 18];
	int numPoints = 0;
	for (int f = 0; f < 6; f++) {
		kuVec4* face = points + numPoints;
		for (int j = 0; j < 4; j++) {
			face[j] = clipped[boxPolygonVertices[f][j]];
		}
		numPoints += ClipHomogeneousPolygonToUnitCube_Generic(face, 4);
	}

	ClearLarge(projected);
	kuVec3 center;
	// When the box surrounds the viewer, its faces can be clipped away at the near end and their
	// points miss the near depth, so the minimum becomes -1, the near plane itself.
	if (!NearPlaneCenter(mvp, center) || bounds.Expand(0.1f).ContainsPoint(center)) {
		projected[0].z = -1.0f;
	}
	for (int i = 0; i < numPoints; i++) {
		const kuVec4& c = points[i];
		if (c.w <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
			continue;  // the eye itself: no direction to project
		}
		const float invW = 1.0f / c.w;
		projected.AddPoint(kuVec3(c.x * invW, c.y * invW, c.z * invW));
	}
	if (windowSpace) {
		WindowSpace(projected);
	}
}

// ---- depth ranges

namespace {

void WidenDepth(const kuVec4& c, float& min, float& max) {
	// At or behind the eye the depth counts as -LARGE: min opens fully and max is left to the
	// other points. Otherwise z 3, w 4 gives 0.75.
	const float z = c.w <= kuMath::FLT_SMALLEST_NON_DENORMAL ? -LARGE : c.z / c.w;
	if (z < min) {
		min = z;
	}
	if (z > max) {
		max = z;
	}
}

void DepthWindowSpace(float& min, float& max) {
	min = min * 0.5f + 0.5f;
	max = max * 0.5f + 0.5f;
	// Each end is limited on its outer side only, so a range entirely outside 0..1 comes back with
	// min above max: 1.5..2 gives 1.5 and 1.
	if (min < 0.0f) {
		min = 0.0f;
	}
	if (max > 1.0f) {
		max = 1.0f;
	}
}

}  // namespace

void kuRenderMatrix::DepthBoundsForBounds(float& min, float& max, const kuRenderMatrix& mvp, const kuBounds& bounds,
                                          bool windowSpace) {
	float localMin = LARGE;
	float localMax = -LARGE;
	for (int i = 0; i < 8; i++) {
		const kuVec3 p = BoxCorner(bounds, i);
		WidenDepth(Transform(mvp, p), localMin, localMax);
	}
	if (windowSpace) {
		DepthWindowSpace(localMin, localMax);
	}
	min = localMin;
	max = localMax;
}

void kuRenderMatrix::DepthBoundsForExtrudedBounds(float& min, float& max, const kuRenderMatrix& mvp,
                                                  const kuBounds& bounds, const kuVec3& extrudeDirection,
                                                  const kuPlane& clipPlane, bool windowSpace) {
	const float dirDotNormal = extrudeDirection * clipPlane.Normal();
	const bool parallel = kuMath::Fabs(dirDotNormal) <= kuMath::FLT_SMALLEST_NON_DENORMAL;
	const float invDirDotNormal = parallel ? 0.0f : -1.0f / dirDotNormal;
	float localMin = LARGE;
	float localMax = -LARGE;
	for (int i = 0; i < 8; i++) {
		const kuVec3 p = BoxCorner(bounds, i);
		WidenDepth(Transform(mvp, p), localMin, localMax);
		WidenDepth(ExtrudedClipPoint(mvp, p, extrudeDirection, clipPlane, invDirDotNormal, parallel), localMin,
		           localMax);
	}
	if (windowSpace) {
		DepthWindowSpace(localMin, localMax);
	}
	min = localMin;
	max = localMax;
}

void kuRenderMatrix::DepthBoundsForShadowBounds(float& min, float& max, const kuRenderMatrix& mvp,
                                                const kuBounds& bounds, const kuVec3& localLightOrigin,
                                                bool windowSpace) {
	int frontBits = 0;
	// Bit f is set when the light lies beyond face f, in the order of boxPolygonVertices. For a
	// box 0..1 and a light at (-5, 0.5, 0.5) only the first difference is negative, so frontBits
	// is 1.
	frontBits |= std::signbit(localLightOrigin.x - bounds[0].x) ? 1 : 0;
	frontBits |= std::signbit(localLightOrigin.y - bounds[0].y) ? 2 : 0;
	frontBits |= std::signbit(localLightOrigin.z - bounds[0].z) ? 4 : 0;
	frontBits |= std::signbit(bounds[1].x - localLightOrigin.x) ? 8 : 0;
	frontBits |= std::signbit(bounds[1].y - localLightOrigin.y) ? 16 : 0;
	frontBits |= std::signbit(bounds[1].z - localLightOrigin.z) ? 32 : 0;

	kuVec4 clipped[8];
	kuVec4 extruded[8];
	for (int i = 0; i < 8; i++) {
		const kuVec3 p = BoxCorner(bounds, i);
		clipped[i] = Transform(mvp, p);
		extruded[i] = TransformDir(mvp, p - localLightOrigin);  // at infinity, away from the light
	}

	// At worst, with the light inside, six near caps, six far caps and twelve sides leave 10
	// points each; the 18 are working room for the last clip.
	kuVec4 points[(6 + 6 + 12) * 10 + 18];
	int numPoints = 0;
	const frontPolygons_t& faces = boxFrontPolygonsForFrontBits.rows[frontBits];
	for (int pass = 0; pass < 2; pass++) {
		const kuVec4* source = pass == 0 ? clipped : extruded;  // the caps near the box, then at infinity
		for (int f = 0; f < faces.count; f++) {
			kuVec4* quad = points + numPoints;
			for (int j = 0; j < 4; j++) {
				quad[j] = source[boxPolygonVertices[faces.indices[f]][j]];
			}
			numPoints += ClipHomogeneousPolygonToUnitCube_Generic(quad, 4);
		}
	}
	const silhouetteEdges_t& edges = boxSilhouetteEdgesForFrontBits.rows[frontBits];
	for (int e = 0; e < edges.count; e++) {
		const int a = boxEdgeVertices[edges.indices[e]][0];
		const int b = boxEdgeVertices[edges.indices[e]][1];
		kuVec4* quad = points + numPoints;
		// Runs along the edge at the box and back along it at infinity, so the quad does not cross
		// itself; it forms one side of the shadow volume.
		quad[0] = clipped[a];
		quad[1] = clipped[b];
		quad[2] = extruded[b];
		quad[3] = extruded[a];
		numPoints += ClipHomogeneousPolygonToUnitCube_Generic(quad, 4);
	}

	float localMin = LARGE;
	float localMax = -LARGE;
	const kuBounds grown = bounds.Expand(0.1f);
	kuVec3 center;
	// The order matters, because center is set only when NearPlaneCenter succeeds. The line test
	// covers a box standing between the light and the near-plane centre.
	if (!NearPlaneCenter(mvp, center) || grown.ContainsPoint(center) ||
	    grown.LineIntersection(localLightOrigin, center)) {
		localMin = -1.0f;  // the viewer is inside the shadow volume
	}
	for (int i = 0; i < numPoints; i++) {
		const kuVec4& c = points[i];
		if (c.w <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
			continue;
		}
		const float z = c.z / c.w;
		if (z < localMin) {
			localMin = z;
		}
		if (z > localMax) {
			localMax = z;
		}
	}
	// If nothing survived clipping and the viewer is outside, the range is LARGE to -LARGE, which
	// clamps to 1 and 0, an empty range.
	if (windowSpace) {
		localMin = WindowClamp(localMin);
		localMax = WindowClamp(localMax);
	}
	min = localMin;
	max = localMax;
}

// ---- frustums

void kuRenderMatrix::GetFrustumPlanes(kuPlane planes[6], const kuRenderMatrix& frustum, bool zeroToOne,
                                      bool normalize) {
	const kuVec4 r[4] = {frustum.GetRow(0), frustum.GetRow(1), frustum.GetRow(2), frustum.GetRow(3)};
	for (int axis = 0; axis < 3; axis++) {
		// Inside means w + c > 0 (c > 0 with zeroToOne) and w - c > 0, so these row sums are
		// planes positive towards the inside, in the bit order of InsideBits.
		const kuVec4 low = zeroToOne ? r[axis] : r[3] + r[axis];
		const kuVec4 high = r[3] - r[axis];
		planes[axis * 2 + 0] = kuPlane(low.x, low.y, low.z, low.w);
		planes[axis * 2 + 1] = kuPlane(high.x, high.y, high.z, high.w);
	}
	if (normalize) {
		for (int i = 0; i < 6; i++) {
			kuPlane& p = planes[i];
			const float s = kuMath::InvSqrt(p.a * p.a + p.b * p.b + p.c * p.c);
			p.a *= s;
			p.b *= s;
			p.c *= s;
			p.d *= s;
		}
	}
}

void kuRenderMatrix::GetFrustumCorners(frustumCorners_t& corners, const kuRenderMatrix& frustumTransform,
                                       const kuBounds& frustumBounds) {
	for (int i = 0; i < 8; i++) {
		// Plain binary order, unlike BoxCorner: here corner 2 is min x, max y, min z, so
		// boxPolygonVertices and boxEdgeVertices do not fit these corners.
		const kuVec3 p(frustumBounds[i & 1].x, frustumBounds[(i >> 1) & 1].y, frustumBounds[(i >> 2) & 1].z);
		const kuVec4 c = Transform(frustumTransform, p);
		// a corner at infinity (w 0) is pushed far out instead of dividing by zero
		const float invW = c.w != 0.0f ? 1.0f / c.w : kuMath::INFINITY;
		corners.x[i] = c.x * invW;
		corners.y[i] = c.y * invW;
		corners.z[i] = c.z * invW;
	}
}

int kuRenderMatrix::CullFrustumCornersToPlane(const frustumCorners_t& corners, const kuPlane& plane) {
	bool front = false;
	bool back = false;
	for (int i = 0; i < 8; i++) {
		const float d = plane.a * corners.x[i] + plane.b * corners.y[i] + plane.c * corners.z[i] + plane.d;
		// A corner exactly on the plane counts as front, so a frustum that only touches the plane
		// from behind is reported as crossing.
		if (d >= 0.0f) {
			front = true;
		} else {
			back = true;
		}
		if (front && back) {
			return FRUSTUM_CULL_CROSS;
		}
	}
	return front ? FRUSTUM_CULL_FRONT : FRUSTUM_CULL_BACK;
}
