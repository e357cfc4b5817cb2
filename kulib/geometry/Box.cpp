/*
 * Grows, fits and tests oriented boxes and finds their silhouette corners. Growth projects the box
 * and the new shape onto several sets of axes, keeps one Candidate interval set per orientation,
 * and writes the chosen one back through SetFromCandidate. The tests compare centre distances with
 * the box's projected half size along a direction. The silhouette methods turn the visible faces
 * into a bit mask that selects a table row, and the corner numbers in that row rely on the order
 * ToPoints produces.
 */
#include "kulib/geometry/Box.h"

#include <cmath>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Math.h"

// Zero extents make this a single point at the origin, not a cleared box: IsCleared needs
// extents.x below zero.
const kuBox box_zero(kuVec3(0.0f, 0.0f, 0.0f), kuVec3(0.0f, 0.0f, 0.0f),
                     kuMat3(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));

// clang-format off
const int boxPlaneBitsSilVerts[64][7] = {
	{0, 0, 0, 0, 0, 0, 0},  // 0: inside
	{4, 7, 4, 0, 3, 0, 0},  // 1
	{4, 5, 6, 2, 1, 0, 0},  // 2
	{0, 0, 0, 0, 0, 0, 0},  // 3
	{4, 4, 5, 1, 0, 0, 0},  // 4
	{6, 3, 7, 4, 5, 1, 0},  // 5
	{6, 4, 5, 6, 2, 1, 0},  // 6
	{0, 0, 0, 0, 0, 0, 0},  // 7
	{4, 6, 7, 3, 2, 0, 0},  // 8
	{6, 6, 7, 4, 0, 3, 2},  // 9
	{6, 5, 6, 7, 3, 2, 1},  // 10
	{0, 0, 0, 0, 0, 0, 0},  // 11
	{0, 0, 0, 0, 0, 0, 0},  // 12
	{0, 0, 0, 0, 0, 0, 0},  // 13
	{0, 0, 0, 0, 0, 0, 0},  // 14
	{0, 0, 0, 0, 0, 0, 0},  // 15
	{4, 0, 1, 2, 3, 0, 0},  // 16
	{6, 0, 1, 2, 3, 7, 4},  // 17
	{6, 3, 2, 6, 5, 1, 0},  // 18
	{0, 0, 0, 0, 0, 0, 0},  // 19
	{6, 1, 2, 3, 0, 4, 5},  // 20
	{6, 1, 2, 3, 7, 4, 5},  // 21
	{6, 2, 3, 0, 4, 5, 6},  // 22
	{0, 0, 0, 0, 0, 0, 0},  // 23
	{6, 0, 1, 2, 6, 7, 3},  // 24
	{6, 0, 1, 2, 6, 7, 4},  // 25
	{6, 0, 1, 5, 6, 7, 3},  // 26
	{0, 0, 0, 0, 0, 0, 0},  // 27
	{0, 0, 0, 0, 0, 0, 0},  // 28
	{0, 0, 0, 0, 0, 0, 0},  // 29
	{0, 0, 0, 0, 0, 0, 0},  // 30
	{0, 0, 0, 0, 0, 0, 0},  // 31
	{4, 7, 6, 5, 4, 0, 0},  // 32
	{6, 7, 6, 5, 4, 0, 3},  // 33
	{6, 5, 4, 7, 6, 2, 1},  // 34
	{0, 0, 0, 0, 0, 0, 0},  // 35
	{6, 4, 7, 6, 5, 1, 0},  // 36
	{6, 3, 7, 6, 5, 1, 0},  // 37
	{6, 4, 7, 6, 2, 1, 0},  // 38
	{0, 0, 0, 0, 0, 0, 0},  // 39
	{6, 6, 5, 4, 7, 3, 2},  // 40
	{6, 6, 5, 4, 0, 3, 2},  // 41
	{6, 5, 4, 7, 3, 2, 1},  // 42
	{0, 0, 0, 0, 0, 0, 0},  // 43
	{0, 0, 0, 0, 0, 0, 0},  // 44
	{0, 0, 0, 0, 0, 0, 0},  // 45
	{0, 0, 0, 0, 0, 0, 0},  // 46
	{0, 0, 0, 0, 0, 0, 0},  // 47
	{0, 0, 0, 0, 0, 0, 0},  // 48
	{0, 0, 0, 0, 0, 0, 0},  // 49
	{0, 0, 0, 0, 0, 0, 0},  // 50
	{0, 0, 0, 0, 0, 0, 0},  // 51
	{0, 0, 0, 0, 0, 0, 0},  // 52
	{0, 0, 0, 0, 0, 0, 0},  // 53
	{0, 0, 0, 0, 0, 0, 0},  // 54
	{0, 0, 0, 0, 0, 0, 0},  // 55
	{0, 0, 0, 0, 0, 0, 0},  // 56
	{0, 0, 0, 0, 0, 0, 0},  // 57
	{0, 0, 0, 0, 0, 0, 0},  // 58
	{0, 0, 0, 0, 0, 0, 0},  // 59
	{0, 0, 0, 0, 0, 0, 0},  // 60
	{0, 0, 0, 0, 0, 0, 0},  // 61
	{0, 0, 0, 0, 0, 0, 0},  // 62
	{0, 0, 0, 0, 0, 0, 0},  // 63
};
// clang-format on

namespace {

// Three intervals along three axes: the working form of a growth candidate.
struct Candidate {
	kuMat3 axis;
	float mins[3];
	float maxs[3];

	// An empty or flat candidate counts as 0, so candidates that are all flat tie, and the
	// caller's comparison decides which orientation survives.
	float Volume() const {
		for (int i = 0; i < 3; i++) {
			if (mins[i] >= maxs[i]) {
				return 0.0f;
			}
		}
		return (maxs[0] - mins[0]) * (maxs[1] - mins[1]) * (maxs[2] - mins[2]);
	}
	void Include(int i, float lo, float hi) {
		if (lo < mins[i]) {
			mins[i] = lo;
		}
		if (hi > maxs[i]) {
			maxs[i] = hi;
		}
	}
};

// Projection interval of a box on a unit direction.
void ProjectBox(const kuBox& b, const kuVec3& dir, float& lo, float& hi) {
	const float c = b.center * dir;
	// Each half axis adds its absolute projection. Extents (1, 2, 3) along a direction at 45
	// degrees between the first two axes give r = 0.707 + 1.414 = 2.12. The result is a true
	// distance only for a unit dir.
	const float r = b.extents.x * std::fabs(b.axis[0] * dir) + b.extents.y * std::fabs(b.axis[1] * dir) +
	                b.extents.z * std::fabs(b.axis[2] * dir);
	lo = c - r;
	hi = c + r;
}

// The axis of the set least aligned with dir (ties to the higher index), made perpendicular to it.
kuVec3 PerpendicularFrom(const kuMat3& set, const kuVec3& dir) {
	int best = 0;
	float bestDot = std::fabs(set[0] * dir);
	for (int k = 1; k < 3; k++) {
		const float d = std::fabs(set[k] * dir);
		if (d <= bestDot) {
			bestDot = d;
			best = k;
		}
	}
	// Removing the part along dir leaves a perpendicular vector. For an orthonormal set the least
	// aligned axis has a dot of at most 0.577, so at least about 0.816 of its length remains and
	// Normalize never works on a near-zero vector.
	kuVec3 u = set[best] - dir * (set[best] * dir);
	u.Normalize();
	return u;
}

void SetFromCandidate(kuBox& box, const Candidate& c) {
	kuVec3 mid;
	for (int i = 0; i < 3; i++) {
		mid[i] = (c.mins[i] + c.maxs[i]) * 0.5f;
		box.extents[i] = c.maxs[i] - mid[i];
	}
	// mid is in the candidate's own axes; multiplying by the axis rows brings it back to world
	// space.
	box.center = mid * c.axis;
	box.axis = c.axis;
}

}  // namespace

bool kuBox::AddPoint(const kuVec3& v) {
	if (IsCleared()) {
		// The first point gives a box without size, and identity axes replace whatever a cleared
		// box held.
		center = v;
		extents.Zero();
		axis = mat3_identity;
		return true;
	}

	Candidate current;
	current.axis = axis;
	bool changed = false;
	for (int i = 0; i < 3; i++) {
		const float c = axis[i] * center;
		current.mins[i] = c - extents[i];
		current.maxs[i] = c + extents[i];
		const float p = axis[i] * v;
		if (p < current.mins[i]) {
			current.mins[i] = p;
			changed = true;
		}
		if (p > current.maxs[i]) {
			current.maxs[i] = p;
			changed = true;
		}
	}
	// Nothing grew, so v is already inside. Past this check v differs from center, because a box
	// with extents of zero or more contains its own centre, and d therefore has a direction.
	if (!changed) {
		return false;
	}

	Candidate turned;
	kuVec3 d = v - center;
	d.Normalize();
	// The second candidate points its first axis at the new point and completes a right-handed
	// frame, then takes in both the old box and the point.
	turned.axis[0] = d;
	turned.axis[1] = PerpendicularFrom(axis, d);
	turned.axis[2] = d.Cross(turned.axis[1]);
	for (int i = 0; i < 3; i++) {
		ProjectBox(*this, turned.axis[i], turned.mins[i], turned.maxs[i]);
		const float p = turned.axis[i] * v;
		turned.Include(i, p, p);
	}

	// A tie goes to the turned candidate. A single point at the origin that receives (3, 0, 0) has
	// volume 0 both ways and so becomes a segment with axis 0 along x.
	if (turned.Volume() > current.Volume()) {
		SetFromCandidate(*this, current);
	} else {
		SetFromCandidate(*this, turned);
	}
	return true;
}

bool kuBox::AddBox(const kuBox& a) {
	if (a.IsCleared()) {
		return false;
	}
	if (IsCleared()) {
		*this = a;
		return true;
	}

	Candidate cands[4];
	// own axes, grown by the other box
	cands[0].axis = axis;
	bool changed = false;
	for (int i = 0; i < 3; i++) {
		const float c = axis[i] * center;
		cands[0].mins[i] = c - extents[i];
		cands[0].maxs[i] = c + extents[i];
		float lo, hi;
		ProjectBox(a, axis[i], lo, hi);
		if (lo < cands[0].mins[i]) {
			cands[0].mins[i] = lo;
			changed = true;
		}
		if (hi > cands[0].maxs[i]) {
			cands[0].maxs[i] = hi;
			changed = true;
		}
	}
	// The other box lies within this one on each of this box's axes, so it is contained and
	// nothing is written.
	if (!changed) {
		return false;
	}

	// the other box's axes, grown by this one
	cands[1].axis = a.axis;
	changed = false;
	for (int i = 0; i < 3; i++) {
		const float c = a.axis[i] * a.center;
		cands[1].mins[i] = c - a.extents[i];
		cands[1].maxs[i] = c + a.extents[i];
		float lo, hi;
		ProjectBox(*this, a.axis[i], lo, hi);
		if (lo < cands[1].mins[i]) {
			cands[1].mins[i] = lo;
			changed = true;
		}
		if (hi > cands[1].maxs[i]) {
			cands[1].maxs[i] = hi;
			changed = true;
		}
	}
	// The other box needed no growth to hold this one, so it is the answer as it stands and the
	// remaining candidates are skipped.
	if (!changed) {
		*this = a;
		return true;
	}

	// along the line between the centres; skipped when they coincide, as that line has no direction
	kuVec3 d = a.center - center;
	const bool haveDir = d.Normalize() > 0.0f;
	int numCands = 2;
	if (haveDir) {
		for (int k = 0; k < 2; k++) {
			Candidate& c = cands[2 + k];
			c.axis[0] = d;
			c.axis[1] = PerpendicularFrom(k == 0 ? axis : a.axis, d);
			c.axis[2] = d.Cross(c.axis[1]);
			for (int i = 0; i < 3; i++) {
				float lo, hi;
				ProjectBox(*this, c.axis[i], c.mins[i], c.maxs[i]);
				ProjectBox(a, c.axis[i], lo, hi);
				c.Include(i, lo, hi);
			}
		}
		// Without a direction the last two candidates stay unfilled, and numCands keeps the search
		// below from reading them.
		numCands = 4;
	}

	int best = 0;
	float bestVolume = cands[0].Volume();
	// With a first volume above kuMath::INFINITY, another candidate wins only if its volume is
	// below that limit; otherwise the own-axes candidate stays.
	if (bestVolume > kuMath::INFINITY) {
		bestVolume = kuMath::INFINITY;
	}
	for (int k = 1; k < numCands; k++) {
		const float v = cands[k].Volume();
		// The strict comparison leaves ties with the lowest index, so own axes are preferred,
		// unlike in AddPoint. Two boxes flat in the same plane keep this box's orientation if all
		// volumes come out as 0.
		if (v < bestVolume) {
			bestVolume = v;
			best = k;
		}
	}
	SetFromCandidate(*this, cands[best]);
	return true;
}

float kuBox::PlaneDistance(const kuPlane& plane) const {
	const kuVec3 n = plane.Normal();
	const float d = plane.Distance(center);
	// The half size of the box along the plane normal. The box covers d - r to d + r: d = 5 and r
	// = 2 give 3, d = 1 and r = 2 give 0.
	const float r = std::fabs(extents.x * (n * axis[0])) + std::fabs(extents.y * (n * axis[1])) +
	                std::fabs(extents.z * (n * axis[2]));
	if (d - r > 0.0f) {
		return d - r;
	}
	if (d + r < 0.0f) {
		return d + r;
	}
	return 0.0f;
}

int kuBox::PlaneSide(const kuPlane& plane, float epsilon) const {
	const kuVec3 n = plane.Normal();
	const float d = plane.Distance(center);
	const float r = std::fabs(extents.x * (n * axis[0])) + std::fabs(extents.y * (n * axis[1])) +
	                std::fabs(extents.z * (n * axis[2]));
	// A box within epsilon of the plane still counts as crossing, so a larger epsilon widens the
	// CROSS band on both sides.
	if (d - r > epsilon) {
		return PLANE_SIDE_FRONT;
	}
	if (d + r < -epsilon) {
		return PLANE_SIDE_BACK;
	}
	return PLANE_SIDE_CROSS;
}

bool kuBox::IntersectsBox(const kuBox& a) const {
	const kuVec3 t = a.center - center;
	kuVec3 axes[15];
	int num = 0;
	for (int i = 0; i < 3; i++) {
		axes[num++] = axis[i];
	}
	for (int i = 0; i < 3; i++) {
		axes[num++] = a.axis[i];
	}
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// Face axes alone miss boxes that are separated only edge to edge; the nine edge
			// crosses cover that. They need no normalising, since both sides of the comparison
			// below scale with the length of l. Parallel edges give a zero vector, which compares
			// 0 with 0 and separates nothing.
			axes[num++] = axis[i].Cross(a.axis[j]);
		}
	}
	for (int k = 0; k < num; k++) {
		const kuVec3& l = axes[k];
		const float ra = extents.x * std::fabs(axis[0] * l) + extents.y * std::fabs(axis[1] * l) +
		                 extents.z * std::fabs(axis[2] * l);
		const float rb = a.extents.x * std::fabs(a.axis[0] * l) + a.extents.y * std::fabs(a.axis[1] * l) +
		                 a.extents.z * std::fabs(a.axis[2] * l);
		if (std::fabs(t * l) > ra + rb) {
			return false;
		}
	}
	return true;
}

bool kuBox::LineIntersection(const kuVec3& start, const kuVec3& end) const {
	const kuVec3 l = (end - start) * 0.5f;
	const kuVec3 dir = start + l - center;
	float w[3];
	for (int i = 0; i < 3; i++) {
		// w holds the half segment's reach along each box axis and is used again by the cross
		// tests, so the loop must finish before them.
		w[i] = std::fabs(axis[i] * l);
		if (std::fabs(axis[i] * dir) > w[i] + extents[i]) {
			return false;
		}
	}
	// The dot of box axis i with this cross product tests the direction perpendicular to both that
	// axis and the segment, without building three separate crosses.
	const kuVec3 c = l.Cross(dir);
	if (std::fabs(axis[0] * c) > extents[1] * w[2] + extents[2] * w[1]) {
		return false;
	}
	if (std::fabs(axis[1] * c) > extents[2] * w[0] + extents[0] * w[2]) {
		return false;
	}
	return std::fabs(axis[2] * c) <= extents[0] * w[1] + extents[1] * w[0];
}

// One slab side of the ray clip; false when the line misses it.
static bool BoxPlaneClip(float denom, float numer, float& scale0, float& scale1) {
	// Keeps the part of the line where s * denom >= numer. A positive denom makes this a lower
	// limit and raises scale0, a negative one makes it an upper limit and lowers scale1; the range
	// is empty once the limits pass each other.
	if (denom > 0.0f) {
		if (numer > denom * scale1) {
			return false;
		}
		if (numer > denom * scale0) {
			scale0 = numer / denom;
		}
		return true;
	}
	if (denom < 0.0f) {
		if (numer > denom * scale0) {
			return false;
		}
		if (numer > denom * scale1) {
			scale1 = numer / denom;
		}
		return true;
	}
	// The line runs parallel to the face, so no s changes the outcome: it is either within this
	// side for its whole length or misses.
	return numer <= 0.0f;
}

bool kuBox::RayIntersection(const kuVec3& start, const kuVec3& dir, float& scale1, float& scale2) const {
	// The range starts as the whole line, so hits behind start give negative values. After a false
	// return the scales may be only partly clipped and carry no result.
	scale1 = -kuMath::INFINITY;
	scale2 = kuMath::INFINITY;
	const kuVec3 local = start - center;
	for (int i = 0; i < 3; i++) {
		const float den = axis[i] * dir;
		const float num = axis[i] * local;
		const float e = extents[i];
		// The two calls keep num + s * den at or above -e and then at or below e. With num = -5,
		// den = 2 and e = 1 the first sets scale1 to 2 and the second sets scale2 to 3.
		if (!BoxPlaneClip(den, -num - e, scale1, scale2)) {
			return false;
		}
		if (!BoxPlaneClip(-den, num - e, scale1, scale2)) {
			return false;
		}
	}
	return true;
}

void kuBox::FromPoints(const kuVec3* points, int numPoints) {
	// No points give a point box at the origin rather than a cleared one, so a later AddPoint
	// grows from the origin.
	if (kuNever(numPoints < 1 || points == nullptr)) {
		*this = box_zero;
		return;
	}
	kuVec3 mean = points[0];
	for (int i = 1; i < numPoints; i++) {
		mean += points[i];
	}
	const float invNum = 1.0f / numPoints;
	mean *= invNum;

	// The covariance matrix is symmetric, so six sums fill its nine entries.
	float sums[6] = {0, 0, 0, 0, 0, 0};
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 d = points[i] - mean;
		sums[0] += d.x * d.x;
		sums[1] += d.x * d.y;
		sums[2] += d.x * d.z;
		sums[3] += d.y * d.y;
		sums[4] += d.y * d.z;
		sums[5] += d.z * d.z;
	}
	// stack storage rather than the shared temporaries, so a caller's live temporaries are never touched
	kuMatX cov;
	cov.UseStorage(3, 3, KU_STACK_MATRIX(3, 3));
	cov[0][0] = sums[0] * invNum;
	cov[0][1] = cov[1][0] = sums[1] * invNum;
	cov[0][2] = cov[2][0] = sums[2] * invNum;
	cov[1][1] = sums[3] * invNum;
	cov[1][2] = cov[2][1] = sums[4] * invNum;
	cov[2][2] = sums[5] * invNum;
	kuVecX values;
	values.UseStorage(3, KU_STACK_FLOATS(3));
	cov.Eigen_SolveSymmetric(values);
	cov.Eigen_SortIncreasing(values);
	for (int i = 0; i < 3; i++) {
		// The eigenvectors stand in the columns of cov, while the box keeps its axes in rows,
		// hence the swapped indices.
		axis[i].Set(cov[0][i], cov[1][i], cov[2][i]);
	}

	float mins[3], maxs[3];
	for (int i = 0; i < 3; i++) {
		mins[i] = kuMath::INFINITY;
		maxs[i] = -kuMath::INFINITY;
	}
	for (int k = 0; k < numPoints; k++) {
		for (int i = 0; i < 3; i++) {
			const float p = axis[i] * points[k];
			if (p < mins[i]) {
				mins[i] = p;
			}
			if (p > maxs[i]) {
				maxs[i] = p;
			}
		}
	}
	kuVec3 mid;
	for (int i = 0; i < 3; i++) {
		// The centre is the middle of the projected range, not the mean, which dense clusters pull
		// aside. Positions 0, 0, 0 and 4 on an axis have mean 1 but give middle 2 and half size 2.
		mid[i] = (mins[i] + maxs[i]) * 0.5f;
		extents[i] = maxs[i] - mid[i];
	}
	center = mid * axis;
}

void kuBox::ToPoints(kuVec3 points[8]) const {
	const kuVec3 a0 = axis[0] * extents[0];
	const kuVec3 a1 = axis[1] * extents[1];
	const kuVec3 a2 = axis[2] * extents[2];
	// Corner 0 is minus on all three axes and corner 6 plus on all three. The silhouette methods
	// and boxPlaneBitsSilVerts depend on this order, so the three must change together.
	for (int i = 0; i < 8; i++) {
		kuVec3 p = center;
		p += (((i ^ (i >> 1)) & 1) ? a0 : -a0);
		p += (((i >> 1) & 1) ? a1 : -a1);
		p += (i >= 4 ? a2 : -a2);
		points[i] = p;
	}
}

int kuBox::GetProjectionSilhouetteVerts(const kuVec3& projectionOrigin, kuVec3 silVerts[6]) const {
	kuVec3 corners[8];
	ToPoints(corners);
	const kuVec3 toMin = corners[0] - projectionOrigin;
	const kuVec3 toMax = corners[6] - projectionOrigin;
	int mask = 0;
	for (int i = 0; i < 3; i++) {
		// Bit 2 * i marks the minimum face of axis i as facing the viewpoint, the next bit its
		// maximum face. A viewpoint beyond only the maximum face of axis 0 gives mask 2, whose row
		// lists that face's corners 5, 6, 2 and 1. From inside, the mask is 0 and no corners are
		// written.
		if (!std::signbit(axis[i] * toMin)) {
			mask |= 1 << (2 * i);
		}
		if (std::signbit(axis[i] * toMax)) {
			mask |= 2 << (2 * i);
		}
	}
	const int* row = boxPlaneBitsSilVerts[mask];
	for (int i = 0; i < row[0]; i++) {
		silVerts[i] = corners[row[i + 1]];
	}
	return row[0];
}

int kuBox::GetParallelProjectionSilhouetteVerts(const kuVec3& projectionDir, kuVec3 silVerts[6]) const {
	int mask = 0;
	for (int i = 0; i < 3; i++) {
		const float t = axis[i] * projectionDir;
		// Looking along +axis shows the minimum face, so the sign picks the bit. A direction along
		// axis 2 gives mask 16 and corners 0 to 3. A zero dot sets neither bit, so a zero
		// direction ends with no corners.
		if (t > 0.0f) {
			mask |= 1 << (2 * i);
		} else if (t < 0.0f) {
			mask |= 2 << (2 * i);
		}
	}
	const int* row = boxPlaneBitsSilVerts[mask];
	if (row[0] == 0) {
		return 0;
	}
	kuVec3 corners[8];
	ToPoints(corners);
	for (int i = 0; i < row[0]; i++) {
		silVerts[i] = corners[row[i + 1]];
	}
	return row[0];
}
