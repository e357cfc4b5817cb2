/*
 * Refines a grid of quadratic Bezier control points into a triangulated vertex grid, either with
 * fixed steps per span or by splitting spans until error and length limits are met. Both ways make
 * normals on the collapsed control grid, then sample or insert points, may drop nearly straight
 * columns and rows, and rebuild the triangles last from the final size. Row offsets depend on the
 * layout, so inserting and removing points happens between Expand and Collapse, while normals and
 * triangles are made outside that pair.
 */
#include "kulib/geometry/Surface_Patch.h"

#include <cstring>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"

namespace {

const memTag_t kPatchSampleTag = TAG_KULIB_GEOMETRY;

inline float Dot(const kuVec3& a, const kuVec3& b) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline kuVec3 Add(const kuVec3& a, const kuVec3& b) {
	return kuVec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline kuVec3 Sub(const kuVec3& a, const kuVec3& b) {
	return kuVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline kuVec3 Scale(const kuVec3& a, const float s) {
	return kuVec3(a.x * s, a.y * s, a.z * s);
}
inline kuVec3 Cross(const kuVec3& a, const kuVec3& b) {
	return kuVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float LengthSqr(const kuVec3& a) {
	return Dot(a, a);
}

// Normalises in place and returns the former length (0 for a zero vector, which stays zero).
inline float Normalize(kuVec3& v) {
	const float sqr = LengthSqr(v);
	const float inv = kuMath::InvSqrt(sqr);
	v = Scale(v, inv);
	return sqr * inv;
}

inline kuVec3 DecodedNormal(const kuDrawVert& v) {
	kuVec3 n = v.GetNormal();
	Normalize(n);
	return n;
}

// The quadratic Bezier through a, b, c at t.
inline float Bezier(const float a, const float b, const float c, const float t) {
	// Expanded form of (1-t)^2 a + 2t(1-t) b + t^2 c. With a = 0, b = 4, c = 0 and t = 0.5 it
	// gives -2 + 4 = 2, so b steers the curve without lying on it.
	return (a - 2.0f * b + c) * t * t + (2.0f * b - 2.0f * a) * t + a;
}

// Step counts that fit the output cap; never below 1.
int ClampSteps(int steps, int spans) {
	if (steps < 1) {
		steps = 1;
	}
	if (spans > 0) {
		// spans * steps + 1 points have to stay within the cap, the 1 being the closing point of
		// the last span. Three spans allow 256 / 3 = 85 steps, hence 256 points.
		const int limit = (kuSurface_Patch::MAX_SUBDIVIDED_SIZE - 1) / spans;
		if (steps > limit) {
			steps = limit < 1 ? 1 : limit;
		}
	}
	return steps;
}

float ClampError(const float error) {
	// also catches not-a-number
	return error > 0.0f ? error : kuSurface_Patch::MIN_SUBDIVIDE_ERROR;
}

// Interpolated and sampled normals come out short: bring every one back to unit length.
void RenormalizeNormals(kuList<kuDrawVert, TAG_KULIB_SURFACE>& verts) {
	for (int i = 0; i < verts.Num(); i++) {
		verts[i].SetNormal(DecodedNormal(verts[i]));
	}
}

}  // namespace

kuSurface_Patch::kuSurface_Patch(int maxPatchWidth, int maxPatchHeight) {
	const int64_t count = static_cast<int64_t>(maxPatchWidth) * maxPatchHeight;
	if (kuNever(maxPatchWidth < 0 || maxPatchHeight < 0 || count > 0x7fffffff)) {
		maxPatchWidth = maxPatchHeight = 0;
	}
	maxWidth = maxPatchWidth;
	maxHeight = maxPatchHeight;
	verts.SetNum(maxWidth * maxHeight);
}

void kuSurface_Patch::SetSize(int patchWidth, int patchHeight) {
	if (patchWidth < 1 || patchWidth > maxWidth) {
		kuLib::FatalError("kuSurface_Patch::SetSize: invalid patchWidth");
	}
	if (patchHeight < 1 || patchHeight > maxHeight) {
		kuLib::FatalError("kuSurface_Patch::SetSize: invalid patchHeight");
	}
	width = patchWidth;
	height = patchHeight;
	verts.SetNum(width * height);
}

void kuSurface_Patch::Expand() {
	if (expanded) {
		kuLib::FatalError("kuSurface_Patch::Expand: patch alread expanded");
	}
	expanded = true;
	// The list must have its full length before rows are spread out, because the last row lands at
	// the far end. With width 3 and maxWidth 5, row 1 moves from entries 3..5 to 5..7.
	verts.SetNum(maxWidth * maxHeight);
	if (width != maxWidth) {
		// back to front so nothing is overwritten before it moved
		for (int j = height - 1; j >= 0; j--) {
			for (int i = width - 1; i >= 0; i--) {
				verts[j * maxWidth + i] = verts[j * width + i];
			}
		}
	}
}

void kuSurface_Patch::Collapse() {
	if (!expanded) {
		kuLib::FatalError("kuSurface_Patch::Collapse: patch not expanded");
	}
	expanded = false;
	if (width != maxWidth) {
		for (int j = 0; j < height; j++) {
			for (int i = 0; i < width; i++) {
				verts[j * width + i] = verts[j * maxWidth + i];
			}
		}
	}
	verts.SetNum(width * height);
}

// Changes the stride, so a row offset worked out before the call is wrong after it. The whole
// maxWidth x maxHeight block is moved, back to front as in Expand. Pass the current value for the
// dimension that is not to grow, as Subdivide does.
void kuSurface_Patch::ResizeExpanded(int newHeight, int newWidth) {
	kuAssert(expanded);
	if (newHeight <= maxHeight && newWidth <= maxWidth) {
		return;
	}
	if (maxHeight * maxWidth < newHeight * newWidth) {
		verts.SetNum(newHeight * newWidth);
	}
	for (int j = maxHeight - 1; j >= 0; j--) {
		for (int i = maxWidth - 1; i >= 0; i--) {
			verts[j * newWidth + i] = verts[j * maxWidth + i];
		}
	}
	maxHeight = newHeight;
	maxWidth = newWidth;
}

// The average of two unit normals is shorter than 1 when they differ: perpendicular ones give
// about 0.71. Callers seed out with a copy of a nearby vertex, since the fields not written here
// keep their old contents.
void kuSurface_Patch::LerpVert(const kuDrawVert& a, const kuDrawVert& b, kuDrawVert& out) {
	out.xyz = Scale(Add(a.xyz, b.xyz), 0.5f);
	out.SetNormal(Scale(Add(DecodedNormal(a), DecodedNormal(b)), 0.5f));
	out.SetTexCoord((a.GetTexCoordS() + b.GetTexCoordS()) * 0.5f, (a.GetTexCoordT() + b.GetTexCoordT()) * 0.5f);
}

void kuSurface_Patch::ProjectPointOntoVector(const kuVec3& point, const kuVec3& vStart, const kuVec3& vEnd,
                                             kuVec3& vProj) {
	kuVec3 dir = Sub(vEnd, vStart);
	dir = Scale(dir, kuMath::InvSqrt(LengthSqr(dir)));
	vProj = Add(vStart, Scale(dir, Dot(Sub(point, vStart), dir)));
}

// Averaging p with each neighbour and then averaging the two results gives (prev + 2p + next) / 4,
// the Bezier value at t = 0.5: heights 0, 4, 0 turn the middle one into 2. Run it once, after all
// splitting, because a second pass would pull the odd points in again.
void kuSurface_Patch::PutOnCurve() {
	kuAssert(expanded);
	const int stride = maxWidth;
	// columns first; an even size has no right neighbour for its last odd point, which stays
	for (int i = 0; i < width; i++) {
		for (int j = 1; j + 1 < height; j += 2) {
			kuDrawVert& p = verts[j * stride + i];
			kuDrawVert prev = p, next = p;
			LerpVert(p, verts[(j + 1) * stride + i], prev);
			LerpVert(p, verts[(j - 1) * stride + i], next);
			LerpVert(prev, next, p);
		}
	}
	for (int j = 0; j < height; j++) {
		for (int i = 1; i + 1 < width; i += 2) {
			kuDrawVert& p = verts[j * stride + i];
			kuDrawVert prev = p, next = p;
			LerpVert(p, verts[j * stride + i + 1], prev);
			LerpVert(p, verts[j * stride + i - 1], next);
			LerpVert(prev, next, p);
		}
	}
}

void kuSurface_Patch::RemoveLinearColumnsRows() {
	kuAssert(expanded);
	const int stride = maxWidth;
	kuVec3 proj;

	// The largest distance over all rows decides, so one bent row keeps the column. After a
	// removal i stays put: the next column has slid into its place and is tested against the same
	// left neighbour. The resulting width may be even, so the grid no longer serves as control
	// points.
	for (int i = 1; i < width - 1;) {
		float maxDist = 0.0f;
		for (int j = 0; j < height; j++) {
			const kuVec3& p = verts[j * stride + i].xyz;
			ProjectPointOntoVector(p, verts[j * stride + i - 1].xyz, verts[j * stride + i + 1].xyz, proj);
			const float d = LengthSqr(Sub(p, proj));
			if (d > maxDist) {
				maxDist = d;
			}
		}
		if (maxDist < 0.2f * 0.2f) {
			width--;
			for (int j = 0; j < height; j++) {
				for (int k = i; k < width; k++) {
					verts[j * stride + k] = verts[j * stride + k + 1];
				}
			}
			continue;
		}
		i++;
	}

	for (int i = 1; i < height - 1;) {
		float maxDist = 0.0f;
		for (int j = 0; j < width; j++) {
			const kuVec3& p = verts[i * stride + j].xyz;
			ProjectPointOntoVector(p, verts[(i - 1) * stride + j].xyz, verts[(i + 1) * stride + j].xyz, proj);
			const float d = LengthSqr(Sub(p, proj));
			if (d > maxDist) {
				maxDist = d;
			}
		}
		if (maxDist < 0.2f * 0.2f) {
			height--;
			for (int j = 0; j < width; j++) {
				for (int k = i; k < height; k++) {
					verts[k * stride + j] = verts[(k + 1) * stride + j];
				}
			}
			continue;
		}
		i++;
	}
}

void kuSurface_Patch::GenerateNormals() {
	kuAssert(!expanded);
	if (width < 1 || height < 1) {
		return;
	}
	auto P = [this](int i, int j) -> kuDrawVert& { return verts[j * width + i]; };

	// a flat grid takes one plane normal
	const kuVec3& origin = P(0, 0).xyz;
	const kuVec3 e0 = Sub(P(width - 1, 0).xyz, origin);
	const kuVec3 e1 = Sub(P(width - 1, height - 1).xyz, origin);
	const kuVec3 e2 = Sub(P(0, height - 1).xyz, origin);
	// Three corner pairs are tried because a closed tube or a collapsed side makes some of these
	// edge vectors zero or parallel. If all three products vanish, the flat test is skipped and
	// the neighbours decide.
	kuVec3 normal = Cross(e0, e1);
	if (LengthSqr(normal) == 0.0f) {
		normal = Cross(e0, e2);
		if (LengthSqr(normal) == 0.0f) {
			normal = Cross(e1, e2);
		}
	}
	if (Normalize(normal) != 0.0f) {
		const float d = Dot(origin, normal);
		bool flat = true;
		for (int i = 0; i < width * height && flat; i++) {
			const float offset = Dot(verts[i].xyz, normal) - d;
			flat = offset >= -0.1f && offset <= 0.1f;
		}
		if (flat) {
			for (int i = 0; i < width * height; i++) {
				verts[i].SetNormal(normal);
			}
			return;
		}
	}

	// a closed tube uses the points across its seam as neighbours
	bool wrapWidth = true;
	for (int j = 0; j < height && wrapWidth; j++) {
		wrapWidth = LengthSqr(Sub(P(0, j).xyz, P(width - 1, j).xyz)) <= 1.0f;
	}
	bool wrapHeight = true;
	for (int i = 0; i < width && wrapHeight; i++) {
		wrapHeight = LengthSqr(Sub(P(i, 0).xyz, P(i, height - 1).xyz)) <= 1.0f;
	}

	static const int neighbors[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

	for (int i = 0; i < width; i++) {
		for (int j = 0; j < height; j++) {
			const kuVec3 base = P(i, j).xyz;
			kuVec3 around[8];
			bool good[8];
			for (int k = 0; k < 8; k++) {
				good[k] = false;
				for (int dist = 1; dist <= 3; dist++) {
					int x = i + neighbors[k][0] * dist;
					int y = j + neighbors[k][1] * dist;
					if (wrapWidth) {
						if (x < 0) {
							// On a closed grid the last column repeats the first, so a step across
							// the seam skips the repeat: with width 9, x = -1 becomes 7 and x = 9
							// becomes 1.
							x = width - 1 + x;
						} else if (x >= width) {
							x = x + 1 - width;
						}
					}
					if (wrapHeight) {
						if (y < 0) {
							y = height - 1 + y;
						} else if (y >= height) {
							y = y + 1 - height;
						}
					}
					// A small grid can still be out of range after wrapping: width 3 and x = -3
					// give -1. good[k] then stays false and both faces using that direction are
					// left out.
					if (x < 0 || x >= width || y < 0 || y >= height) {
						break;
					}
					kuVec3 temp = Sub(P(x, y).xyz, base);
					if (Normalize(temp) == 0.0f) {
						continue;  // coincident point: look further out
					}
					good[k] = true;
					around[k] = temp;
					break;
				}
			}

			kuVec3 sum(0.0f, 0.0f, 0.0f);
			for (int k = 0; k < 8; k++) {
				const int k1 = (k + 1) & 7;
				if (!good[k] || !good[k1]) {
					continue;
				}
				// The directions are listed in circular order, so k and k1 span one face. The
				// operand order matches the winding of GenerateIndexes: with columns along x and
				// rows along y, both give +z.
				kuVec3 n = Cross(around[k1], around[k]);
				if (Normalize(n) == 0.0f) {
					continue;
				}
				sum = Add(sum, n);
			}
			Normalize(sum);
			P(i, j).SetNormal(sum);  // a zero sum packs to 128, 128, 128
		}
	}
}

void kuSurface_Patch::GenerateIndexes() {
	kuAssert(!expanded);
	const int cols = width > 1 ? width - 1 : 0;
	const int rows = height > 1 ? height - 1 : 0;
	indexes.SetNum(cols * rows * 6);
	int index = 0;
	for (int i = 0; i < cols; i++) {
		for (int j = 0; j < rows; j++) {
			// Two triangles per cell, split along v1-v3. For v1 = (0,0), v3 = (1,1), v2 = (1,0),
			// the product (p0 - p1) x (p2 - p1) is +z.
			const int v1 = j * width + i;
			const int v2 = v1 + 1;
			const int v3 = v1 + width + 1;
			const int v4 = v1 + width;
			indexes[index++] = v1;
			indexes[index++] = v3;
			indexes[index++] = v2;
			indexes[index++] = v1;
			indexes[index++] = v4;
			indexes[index++] = v3;
		}
	}
	GenerateEdgeIndexes();
}

// All eight values of a control point are blended alike: u runs across the columns of each row,
// giving three values, and v blends those. The normal is stored as it comes out, generally shorter
// than 1.
void kuSurface_Patch::SampleSinglePatchPoint(const kuDrawVert ctrl[3][3], float u, float v, kuDrawVert* out) {
	float vCtrl[3][3][8];
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++) {
			const kuDrawVert& dv = ctrl[c][r];
			const kuVec3 n = DecodedNormal(dv);
			float* values = vCtrl[c][r];
			values[0] = dv.xyz.x;
			values[1] = dv.xyz.y;
			values[2] = dv.xyz.z;
			values[3] = n.x;
			values[4] = n.y;
			values[5] = n.z;
			values[6] = dv.GetTexCoordS();
			values[7] = dv.GetTexCoordT();
		}
	}
	float result[8];
	for (int k = 0; k < 8; k++) {
		float row[3];
		for (int r = 0; r < 3; r++) {
			row[r] = Bezier(vCtrl[0][r][k], vCtrl[1][r][k], vCtrl[2][r][k], u);
		}
		result[k] = Bezier(row[0], row[1], row[2], v);
	}
	out->xyz = kuVec3(result[0], result[1], result[2]);
	out->SetNormal(result[3], result[4], result[5]);
	out->SetTexCoord(result[6], result[7]);
}

// width is the length of an output row, not of the control block. Both ends of the step range are
// sampled, so adjoining blocks write their common border twice, from the same control points.
void kuSurface_Patch::SampleSinglePatch(const kuDrawVert ctrl[3][3], int baseCol, int baseRow, int width, int horzSub,
                                        int vertSub, kuDrawVert* outVerts) {
	if (horzSub < 0 || vertSub < 0) {
		return;
	}
	for (int i = 0; i <= horzSub; i++) {
		for (int j = 0; j <= vertSub; j++) {
			// a count of 0 samples the block's first edge instead of dividing 0 by 0
			const float u = horzSub > 0 ? static_cast<float>(i) / static_cast<float>(horzSub) : 0.0f;
			const float v = vertSub > 0 ? static_cast<float>(j) / static_cast<float>(vertSub) : 0.0f;
			SampleSinglePatchPoint(ctrl, u, v, &outVerts[(baseRow + j) * width + baseCol + i]);
		}
	}
}

void kuSurface_Patch::SubdivideExplicit(int horzSubdivisions, int vertSubdivisions, bool genNormals,
                                        bool removeLinear) {
	kuAssert(!expanded);
	if (width < 3 || height < 3) {
		// no complete Bezier block: the control grid is the surface
		if (genNormals) {
			GenerateNormals();
		}
		GenerateIndexes();
		return;
	}

	// A width of 5 has two spans, and four steps each give 2 * 4 + 1 = 9 points. An even width
	// loses its last column here, in step with the i + 2 < width test of the sampling loop.
	const int horzSpans = (width - 1) / 2;
	const int vertSpans = (height - 1) / 2;
	horzSubdivisions = ClampSteps(horzSubdivisions, horzSpans);
	vertSubdivisions = ClampSteps(vertSubdivisions, vertSpans);
	const int outWidth = horzSpans * horzSubdivisions + 1;
	const int outHeight = vertSpans * vertSubdivisions + 1;

	const uint64_t bytes = static_cast<uint64_t>(outWidth) * outHeight * sizeof(kuDrawVert);
	kuDrawVert* dv = static_cast<kuDrawVert*>(Mem_Alloc16(bytes, kPatchSampleTag));
	if (dv == nullptr) {
		Mem_OutOfMemory("kuSurface_Patch samples", bytes);  // the patch would stay unsubdivided without a word
	}
	// tangents and colours are not sampled: start them from zero
	std::memset(static_cast<void*>(dv), 0, bytes);

	if (genNormals) {
		GenerateNormals();
	}

	kuDrawVert ctrl[3][3];
	for (int i = 0; i + 2 < width; i += 2) {
		for (int j = 0; j + 2 < height; j += 2) {
			for (int c = 0; c < 3; c++) {
				for (int r = 0; r < 3; r++) {
					ctrl[c][r] = verts[(j + r) * width + i + c];
				}
			}
			SampleSinglePatch(ctrl, (i / 2) * horzSubdivisions, (j / 2) * vertSubdivisions, outWidth, horzSubdivisions,
			                  vertSubdivisions, dv);
		}
	}

	verts.SetNum(outWidth * outHeight);
	for (int i = 0; i < outWidth * outHeight; i++) {
		verts[i] = dv[i];
	}
	Mem_Free16(dv);

	expanded = false;
	// The capacity becomes the output size, so stride and width agree and a following Expand moves
	// nothing. A later SetSize is limited to these new values.
	width = maxWidth = outWidth;
	height = maxHeight = outHeight;

	if (removeLinear) {
		Expand();
		RemoveLinearColumnsRows();
		Collapse();
	}
	if (genNormals) {
		RenormalizeNormals(verts);
	}
	GenerateIndexes();
}

// A span is tested again after each split until it passes or the grid reaches its cap. Columns are
// finished before rows, so the vertical tests also see the inserted columns.
void kuSurface_Patch::Subdivide(float maxHorizontalError, float maxVerticalError, float maxLength, bool genNormals) {
	// A tolerance at or below 0 would split a curved span forever; the size cap
	// stops tiny positive ones (and tiny length limits) from exhausting memory.
	maxHorizontalError = ClampError(maxHorizontalError);
	maxVerticalError = ClampError(maxVerticalError);
	const float maxHorizontalErrorSqr = maxHorizontalError * maxHorizontalError;
	const float maxVerticalErrorSqr = maxVerticalError * maxVerticalError;
	const bool limitLength = maxLength > 0.0f;
	const float maxLengthSqr = maxLength * maxLength;

	if (genNormals) {
		GenerateNormals();
	}
	Expand();

	auto needsSplit = [&](const kuVec3& a, const kuVec3& b, const kuVec3& c, float errorSqr) {
		if (limitLength && (LengthSqr(Sub(b, a)) > maxLengthSqr || LengthSqr(Sub(c, b)) > maxLengthSqr)) {
			return true;
		}
		// mid is the curve point at t = 0.5, and its distance from the control point b measures
		// the bend. Heights 0, 4, 0 give 2; the half 0, 2, 2 left by a split gives 0.5, so the
		// error falls to a quarter each time.
		const kuVec3 mid = Scale(Add(Add(a, Scale(b, 2.0f)), c), 0.25f);
		return LengthSqr(Sub(b, mid)) > errorSqr;
	};

	// horizontal: spans of columns
	for (int j = 0; j + 2 < width;) {
		bool split = false;
		for (int i = 0; i < height && !split; i++) {
			const int row = i * maxWidth;
			split =
			    needsSplit(verts[row + j].xyz, verts[row + j + 1].xyz, verts[row + j + 2].xyz, maxHorizontalErrorSqr);
		}
		if (!split || width + 2 > MAX_SUBDIVIDED_SIZE) {
			j += 2;
			continue;
		}
		if (width + 2 >= maxWidth) {
			ResizeExpanded(maxHeight, maxWidth + 4);
		}
		width += 2;
		for (int i = 0; i < height; i++) {
			const int row = i * maxWidth;
			// These are copies because the shift below overwrites the entries. Halving turns a, b,
			// c into a, prev, mid and mid, next, c, which together trace the same curve.
			const kuDrawVert a = verts[row + j], b = verts[row + j + 1], c = verts[row + j + 2];
			kuDrawVert prev = b, next = b, mid = b;
			LerpVert(a, b, prev);
			LerpVert(b, c, next);
			LerpVert(prev, next, mid);
			// Moves c and everything right of it two places on, from the far end so that no entry
			// is overwritten before it is read; c goes from j + 2 to j + 4.
			for (int k = width - 1; k > j + 3; k--) {
				verts[row + k] = verts[row + k - 2];
			}
			verts[row + j + 1] = prev;
			verts[row + j + 2] = mid;
			verts[row + j + 3] = next;
		}
		// the span at j is tested again
	}

	// vertical: spans of rows
	for (int j = 0; j + 2 < height;) {
		bool split = false;
		for (int i = 0; i < width && !split; i++) {
			split = needsSplit(verts[j * maxWidth + i].xyz, verts[(j + 1) * maxWidth + i].xyz,
			                   verts[(j + 2) * maxWidth + i].xyz, maxVerticalErrorSqr);
		}
		if (!split || height + 2 > MAX_SUBDIVIDED_SIZE) {
			j += 2;
			continue;
		}
		if (height + 2 >= maxHeight) {
			ResizeExpanded(maxHeight + 4, maxWidth);
		}
		height += 2;
		for (int i = 0; i < width; i++) {
			const kuDrawVert a = verts[j * maxWidth + i], b = verts[(j + 1) * maxWidth + i],
			                 c = verts[(j + 2) * maxWidth + i];
			kuDrawVert prev = b, next = b, mid = b;
			LerpVert(a, b, prev);
			LerpVert(b, c, next);
			LerpVert(prev, next, mid);
			for (int k = height - 1; k > j + 3; k--) {
				verts[k * maxWidth + i] = verts[(k - 2) * maxWidth + i];
			}
			verts[(j + 1) * maxWidth + i] = prev;
			verts[(j + 2) * maxWidth + i] = mid;
			verts[(j + 3) * maxWidth + i] = next;
		}
	}

	// The order matters: splitting needs the steering points, the straightness test has to judge
	// points that lie on the surface, and the triangles need the final collapsed size.
	PutOnCurve();
	RemoveLinearColumnsRows();
	Collapse();

	if (genNormals) {
		RenormalizeNormals(verts);
	}
	GenerateIndexes();
}
