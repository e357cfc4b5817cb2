/*
 * Checks kuSurface_Patch by building small control grids from a formula, running one operation on
 * them and comparing the result with values worked out separately. MakePatch fills a row-major
 * grid, and BlockPoint evaluates a 3 x 3 block directly, so subdivided points are not judged by
 * the class's own arithmetic. Subdivision rewrites the patch it is called on, hence several tests
 * keep or rebuild the control grid for comparison. ResizeExpanded, RemoveLinearColumnsRows and
 * PutOnCurve are called between Expand and Collapse, which change the row stride and so the place
 * of a point in verts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/geometry/Surface_Patch.h"
#include "kulib/math/Math.h"
#include "tests/support/TestCommon.h"

namespace {

kuDrawVert Vert(const kuVec3& p) {
	kuDrawVert v;
	// Zeroing the whole vertex gives the fields that are not set below a known value instead of
	// stack contents.
	std::memset(&v, 0, sizeof(v));
	v.xyz = p;
	v.SetNormal(0, 0, 1);
	return v;
}

// A collapsed patch whose point (i, j) is f(i, j).
template <class F>
kuSurface_Patch MakePatch(int width, int height, F f) {
	// The constructor's numbers set the room available, and SetSize then sets the grid in use;
	// here both are equal, so rows lie width apart with no gap.
	kuSurface_Patch patch(width, height);
	patch.SetSize(width, height);
	for (int j = 0; j < height; j++) {
		for (int i = 0; i < width; i++) {
			patch.verts[j * width + i] = Vert(f(i, j));
			// Texture coordinates repeat the grid position, so point (2, 1) carries (2, 1).
			patch.verts[j * width + i].SetTexCoord(float(i), float(j));
		}
	}
	return patch;
}

kuSurface_Patch Flat3x3() {
	return MakePatch(3, 3, [](int i, int j) { return kuVec3(8.0f * i, 8.0f * j, 0.0f); });
}

// curved both ways: a saddle with raised middle points
kuSurface_Patch Curved3x3() {
	return MakePatch(3, 3, [](int i, int j) {
		// The two offsets add up: the middle column is at 6, the middle row at -4, and the centre
		// point, which is in both, at 2. The four corners stay at 0.
		const float z = (i == 1 ? 6.0f : 0.0f) + (j == 1 ? -4.0f : 0.0f);
		return kuVec3(8.0f * i, 8.0f * j, z);
	});
}

// Independent quadratic Bezier evaluation.
kuVec3 Bezier(const kuVec3& a, const kuVec3& b, const kuVec3& c, float t) {
	const float s = 1.0f - t;
	return a * (s * s) + b * (2.0f * s * t) + c * (t * t);
}

// Point of a 3 x 3 block at (u, v), u across columns.
kuVec3 BlockPoint(const kuSurface_Patch& ctrl, int baseCol, int baseRow, float u, float v) {
	// Each of the three rows is reduced to one point at u, and those three points then form the
	// control points of a curve in v.
	kuVec3 rows[3];
	for (int r = 0; r < 3; r++) {
		// Rows are ctrl.width apart, so this works only on a collapsed patch, where no spare
		// columns sit between rows.
		const int row = (baseRow + r) * ctrl.width + baseCol;
		rows[r] = Bezier(ctrl.verts[row].xyz, ctrl.verts[row + 1].xyz, ctrl.verts[row + 2].xyz, u);
	}
	return Bezier(rows[0], rows[1], rows[2], v);
}

float SegmentDistance(const kuVec3& p, const kuVec3& a, const kuVec3& b) {
	const kuVec3 ab = b - a;
	// Projects p onto the line through a and b; the product of two vectors is their dot product.
	// Clamping t to 0..1 below makes points beyond an end measure to that end. The segment needs a
	// length above zero, as ab * ab is the divisor.
	float t = ((p - a) * ab) / (ab * ab);
	t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
	return (p - (a + ab * t)).Length();
}

class SurfacePatchTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }

	// Runs f and hands back the text of the fatal error it throws. A call that returns normally
	// gives an empty string, which matches none of the expected messages, so a missing error fails
	// the comparison too.
	template <class F>
	std::string FatalText(F f) {
		try {
			f();
		} catch (const kuTestFatalError& e) {
			return e.text;
		}
		return "";
	}
};

TEST_F(SurfacePatchTest, MisuseEndsWithItsMessage) {
	struct Case {
		int w, h;
		const char* message;
	};
	// Both sizes must be odd and at least 3 or get past this check in some other way is not tested
	// here; the rows show that 0, -1 and 4 are refused against a valid partner of 3.
	const Case cases[] = {{0, 3, "kuSurface_Patch::SetSize: invalid patchWidth"},
	                      {4, 3, "kuSurface_Patch::SetSize: invalid patchWidth"},
	                      {0, 0, "kuSurface_Patch::SetSize: invalid patchWidth"},  // width checked first
	                      {3, 0, "kuSurface_Patch::SetSize: invalid patchHeight"},
	                      {3, 4, "kuSurface_Patch::SetSize: invalid patchHeight"},
	                      {-1, 3, "kuSurface_Patch::SetSize: invalid patchWidth"}};
	for (const Case& c : cases) {
		// Each case starts from a new patch, so a refused size cannot influence the next one.
		kuSurface_Patch patch(3, 3);
		EXPECT_EQ(FatalText([&] { patch.SetSize(c.w, c.h); }), c.message) << c.w << "x" << c.h;
	}
	kuSurface_Patch patch(3, 3);
	patch.SetSize(3, 3);
	// Expand and Collapse must alternate: a second call of either in a row is a fatal error, not a
	// no-op.
	patch.Expand();
	EXPECT_EQ(FatalText([&] { patch.Expand(); }), "kuSurface_Patch::Expand: patch alread expanded");
	patch.Collapse();
	EXPECT_EQ(FatalText([&] { patch.Collapse(); }), "kuSurface_Patch::Collapse: patch not expanded");
}

TEST_F(SurfacePatchTest, ExpandCollapseAndResizeKeepEveryPoint) {
	// Room for 5 x 4 but only 3 x 2 in use, so the collapsed and expanded layouts really differ.
	kuSurface_Patch patch(5, 4);
	patch.SetSize(3, 2);
	for (int i = 0; i < 6; i++) {
		patch.verts[i].xyz = kuVec3(float(i), 0, 0);
	}
	patch.Expand();
	// Expanded storage covers the full room, 5 * 4 = 20, and not just the 6 points in use.
	EXPECT_EQ(patch.verts.Num(), 20);
	for (int j = 0; j < 2; j++) {
		for (int i = 0; i < 3; i++) {
			// The stride is now 5: the first point of row 1 was at index 3 and is found at index
			// 5, still holding 3.
			EXPECT_EQ(patch.verts[j * 5 + i].xyz.x, float(j * 3 + i));
		}
	}
	// The height comes first in this call, unlike the width-first order of the constructor and
	// SetSize.
	patch.ResizeExpanded(6, 9);
	EXPECT_EQ(patch.maxWidth, 9);
	EXPECT_EQ(patch.maxHeight, 6);
	patch.Collapse();
	ASSERT_EQ(patch.verts.Num(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(patch.verts[i].xyz.x, float(i));
	}
}

TEST_F(SurfacePatchTest, GenerateIndexesTriangulatesTheGrid) {
	kuSurface_Patch patch = MakePatch(3, 2, [](int i, int j) { return kuVec3(float(i), float(j), 0); });
	patch.GenerateIndexes();
	// Each quad gives (v0, v2, v1) and (v0, v3, v2), going from its first corner v0 to v1 in the
	// next column, v2 diagonally opposite and v3 in the next row. For the first quad these are 0,
	// 1, 4 and 3, giving 0 4 1 and 0 3 4.
	const int expected[] = {0, 4, 1, 0, 3, 4, 1, 5, 2, 1, 4, 5};
	ASSERT_EQ(patch.indexes.Num(), 12);
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(patch.indexes[i], expected[i]) << i;
	}
	EXPECT_TRUE(patch.IsConnected());
	// columns along +x, rows along +y: the triangles face +z
	float scale;
	// With culling on, a ray hits only faces whose normal points along it, so a hit by this +z ray
	// proves the facing. The point (0.5, 0.5) lies on the diagonal of the first quad, so a hit on
	// a shared edge has to count.
	EXPECT_TRUE(patch.RayIntersection(kuVec3(0.5f, 0.5f, -1), kuVec3(0, 0, 1), scale, true));
}

TEST_F(SurfacePatchTest, LerpVertWritesOnlyPositionNormalAndTexCoords) {
	kuDrawVert a = Vert(kuVec3(0, 0, 0)), b = Vert(kuVec3(2, 4, 6));
	a.SetNormal(1, 0, 0);
	b.SetNormal(0, 1, 0);
	a.SetTexCoord(0, 1);
	b.SetTexCoord(1, 2);
	kuDrawVert out;
	// The fill pattern marks each byte, so any field LerpVert leaves alone still reads 0x5a
	// afterwards.
	std::memset(&out, 0x5a, sizeof(out));
	kuSurface_Patch::LerpVert(a, b, out);
	EXPECT_EQ(out.xyz, kuVec3(1, 2, 3));
	// The tolerance covers storage in bytes, where one step is about 0.008. A renormalised result
	// would be near 0.707 and fail.
	EXPECT_NEAR(out.GetNormal().x, 0.5f, 0.01f);  // averaged, not renormalised
	EXPECT_NEAR(out.GetNormal().y, 0.5f, 0.01f);
	EXPECT_NEAR(out.GetNormal().z, 0.0f, 0.01f);
	EXPECT_FLOAT_EQ(out.GetTexCoordS(), 0.5f);
	EXPECT_FLOAT_EQ(out.GetTexCoordT(), 1.5f);
	EXPECT_EQ(out.normal[3], 0x5a);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(out.tangent[i], 0x5a);
		EXPECT_EQ(out.color[i], 0x5a);
		EXPECT_EQ(out.color2[i], 0x5a);
	}
}

TEST_F(SurfacePatchTest, ExplicitSubdivisionEqualsDirectEvaluation) {
	struct Case {
		int width, height, horz, vert;
	};
	// The cases mix one and two blocks per axis with unequal step counts, so swapped axes show up
	// in the output size. For example 5 x 3 with 2 and 3 steps must give 2 * 2 + 1 = 5 columns and
	// 1 * 3 + 1 = 4 rows.
	const Case cases[] = {{3, 3, 4, 4}, {5, 3, 2, 3}, {3, 5, 1, 5}, {5, 5, 3, 2}};
	for (const Case& c : cases) {
		const kuSurface_Patch ctrl = MakePatch(c.width, c.height, [](int i, int j) {
			return kuVec3(4.0f * i + (j & 1), 4.0f * j, float((i * 7 + j * 3) % 5) - 2.0f);
		});
		kuSurface_Patch patch = ctrl;
		patch.SubdivideExplicit(c.horz, c.vert, false, false);
		// Neighbouring blocks share a control column or row, so a side of n points holds (n - 1) /
		// 2 blocks.
		const int blocksX = (c.width - 1) / 2, blocksY = (c.height - 1) / 2;
		const int outW = blocksX * c.horz + 1, outH = blocksY * c.vert + 1;
		ASSERT_EQ(patch.width, outW);
		ASSERT_EQ(patch.height, outH);
		ASSERT_EQ(patch.verts.Num(), outW * outH);
		EXPECT_EQ(patch.indexes.Num(), (outW - 1) * (outH - 1) * 6);
		EXPECT_FALSE(patch.expanded);
		for (int j = 0; j < outH; j++) {
			for (int i = 0; i < outW; i++) {
				// The last column would fall into a block past the end, so it is clamped to the
				// last block with u = 1. With 5 control columns and 2 steps, i = 4 gives bx =
				// min(2, 1) = 1 and u = 4 / 2 - 1 = 1.
				const int bx = std::min(i / c.horz, blocksX - 1), by = std::min(j / c.vert, blocksY - 1);
				const float u = float(i) / c.horz - bx, v = float(j) / c.vert - by;
				// A block starts two control points after the one before it, hence the factor 2.
				const kuVec3 expected = BlockPoint(ctrl, 2 * bx, 2 * by, u, v);
				const kuVec3& got = patch.verts[j * outW + i].xyz;
				EXPECT_NEAR(got.x, expected.x, 1e-4f) << i << "," << j;
				EXPECT_NEAR(got.y, expected.y, 1e-4f) << i << "," << j;
				EXPECT_NEAR(got.z, expected.z, 1e-4f) << i << "," << j;
			}
		}
	}
	kuSurface_Patch patch = Curved3x3();
	patch.SubdivideExplicit(4, 4, false, false);
	EXPECT_EQ(patch.indexes.Num() / 3, 32);
	// worked by hand: at u = v = 1/2 the weights are 1/4, 1/2, 1/4 per axis, so the middle
	// point takes half of the raised column (6) and half of the lowered row (-4)
	EXPECT_NEAR(patch.verts[2 * 5 + 2].xyz.x, 8.0f, 1e-5f);
	EXPECT_NEAR(patch.verts[2 * 5 + 2].xyz.y, 8.0f, 1e-5f);
	EXPECT_NEAR(patch.verts[2 * 5 + 2].xyz.z, 1.0f, 1e-5f);
	// at u = 1/4, v = 0 the weights are 9/16, 6/16, 1/16 along the first row (z 0, 6, 0)
	EXPECT_NEAR(patch.verts[1].xyz.x, 4.0f, 1e-5f);
	EXPECT_NEAR(patch.verts[1].xyz.z, 6.0f * 6.0f / 16.0f, 1e-5f);
}

TEST_F(SurfacePatchTest, ExplicitStepCountsOfZeroOrLessAreClampedAndHugeOnesCapped) {
	struct Case {
		int horz, vert;
	};
	// The last row asks for so many steps that width times height would not fit in an int, so it
	// needs the cap before any size is multiplied out.
	const Case cases[] = {{0, 0}, {-3, 2}, {2, 0}, {1 << 30, 1 << 30}};
	for (const Case& c : cases) {
		kuSurface_Patch patch = Curved3x3();
		patch.SubdivideExplicit(c.horz, c.vert, true, false);
		// One step is the least a block can have, and that leaves two points per axis.
		EXPECT_GE(patch.width, 2);
		EXPECT_GE(patch.height, 2);
		EXPECT_LE(patch.width, kuSurface_Patch::MAX_SUBDIVIDED_SIZE);
		EXPECT_LE(patch.height, kuSurface_Patch::MAX_SUBDIVIDED_SIZE);
		EXPECT_EQ(patch.verts.Num(), patch.width * patch.height);
		for (int i = 0; i < patch.verts.Num(); i++) {
			const kuVec3& p = patch.verts[i].xyz;
			ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.horz << " " << i;
		}
		// the corners are always on the surface
		EXPECT_EQ(patch.verts[0].xyz, kuVec3(0, 0, 0));
		EXPECT_EQ(patch.verts[patch.verts.Num() - 1].xyz, kuVec3(16, 16, 0));
	}
}

TEST_F(SurfacePatchTest, ExplicitSubdivisionOfAGridWithoutABlockKeepsTheGrid) {
	// Two columns are too few for a 3 x 3 block, since (2 - 1) / 2 is 0. The grid must come
	// through whole, with indexes for its 1 x 3 quads.
	kuSurface_Patch patch = MakePatch(2, 4, [](int i, int j) { return kuVec3(float(i), float(j), 0); });
	patch.SubdivideExplicit(4, 4, false, false);
	EXPECT_EQ(patch.width, 2);
	EXPECT_EQ(patch.height, 4);
	EXPECT_EQ(patch.indexes.Num(), 1 * 3 * 6);
	EXPECT_EQ(patch.verts[7].xyz, kuVec3(1, 3, 0));
}

TEST_F(SurfacePatchTest, FlatPatchCollapsesToTwoTriangles) {
	for (bool genNormals : {false, true}) {
		kuSurface_Patch patch = Flat3x3();
		for (int i = 0; i < 9; i++) {
			// The starting normals are deliberately wrong for a plane in z, so with genNormals set
			// the checks below can pass only if normals were computed.
			patch.verts[i].SetNormal(1, 0, 0);
		}
		patch.Subdivide(4.0f, 4.0f, -1.0f, genNormals);
		EXPECT_EQ(patch.width, 2);
		EXPECT_EQ(patch.height, 2);
		EXPECT_EQ(patch.indexes.Num(), 6);
		EXPECT_EQ(patch.verts[3].xyz, kuVec3(16, 16, 0));
		if (genNormals) {
			for (int i = 0; i < 4; i++) {
				// A normal component is kept as a byte in which 1 is 255 and 0 is 128, so these
				// two values stand for a normal along +z.
				EXPECT_EQ(patch.verts[i].normal[2], 255) << i;
				EXPECT_EQ(patch.verts[i].normal[0], 128) << i;
			}
		}
	}
	// explicit subdivision with linear removal gives the same grid
	kuSurface_Patch patch = Flat3x3();
	patch.SubdivideExplicit(4, 4, false, true);
	EXPECT_EQ(patch.width, 2);
	EXPECT_EQ(patch.height, 2);
}

TEST_F(SurfacePatchTest, SpanIsSplitOnlyBeyondItsTolerance) {
	// the curve's middle (8, 8, 0) lies 8 from the middle control point
	auto span = [] {
		return MakePatch(3, 3, [](int i, int j) {
			// At the middle of the curve y is (0 + 2 * 16 + 0) / 4 = 8. A tolerance of 24
			// therefore accepts the span and 4 does not. Along j the points are evenly spaced on a
			// line.
			const kuVec3 row[3] = {kuVec3(0, 0, 0), kuVec3(8, 16, 0), kuVec3(16, 0, 0)};
			return row[i] + kuVec3(0, 0, 8.0f * j);
		});
	};
	kuSurface_Patch loose = span();
	loose.Subdivide(24.0f, 24.0f, -1.0f, false);
	EXPECT_EQ(loose.width, 3);  // kept, and the middle point moved onto the curve
	EXPECT_NEAR(loose.verts[1].xyz.y, 8.0f, 1e-5f);
	EXPECT_EQ(loose.height, 2);  // the straight rows collapse

	kuSurface_Patch tight = span();
	tight.Subdivide(4.0f, 4.0f, -1.0f, false);
	EXPECT_GT(tight.width, 3);

	// a length limit splits a span even when it is straight enough
	kuSurface_Patch longSpan = span();
	// The tolerances are those of the loose patch, which stayed at 3 columns, so only the length
	// limit of 5 can cause the extra ones.
	longSpan.Subdivide(24.0f, 24.0f, 5.0f, false);
	EXPECT_GT(longSpan.width, 3);
}

// Tests the distance in both directions: curve to polyline finds a subdivision that is too coarse,
// and vertices to curve finds points that were put off the surface.
TEST_F(SurfacePatchTest, AdaptiveSubdivisionMeetsItsTolerance) {
	for (float tolerance : {4.0f, 1.0f, 0.25f}) {
		const kuSurface_Patch ctrl = Curved3x3();
		kuSurface_Patch patch = ctrl;
		patch.Subdivide(tolerance, tolerance, -1.0f, false);
		ASSERT_GE(patch.width, 3);
		// every point of the first row's curve lies within the tolerance of the output polyline
		for (int k = 0; k <= 64; k++) {
			const kuVec3 p = BlockPoint(ctrl, 0, 0, k / 64.0f, 0.0f);
			float best = kuMath::INFINITY;
			for (int i = 0; i + 1 < patch.width; i++) {
				best = std::min(best, SegmentDistance(p, patch.verts[i].xyz, patch.verts[i + 1].xyz));
			}
			// The extra one percent leaves room for rounding.
			EXPECT_LE(best, tolerance * 1.01f) << tolerance << " at " << k;
		}
		// and every output point lies on the surface
		for (int i = 0; i < patch.width; i++) {
			const kuVec3& p = patch.verts[i].xyz;
			float best = kuMath::INFINITY;
			for (int k = 0; k <= 512; k++) {
				best = std::min(best, (BlockPoint(ctrl, 0, 0, k / 512.0f, 0.0f) - p).Length());
			}
			// The curve moves at most 20 units per unit of its parameter, so the nearest of the
			// samples spaced 1/512 apart is within about 0.02. The limit of 0.05 stays clear of
			// that sampling error.
			EXPECT_LE(best, 0.05f) << tolerance << " point " << i;
		}
	}
}

TEST_F(SurfacePatchTest, NonPositiveOrTinyTolerancesStop) {
	struct Case {
		float horz, vert, length;
	};
	// None of these rows gives a tolerance or length that halving spans could sensibly reach, and
	// comparisons with NaN are false, so the size limit has to end the splitting.
	const Case cases[] = {{0.0f, 0.0f, -1.0f},
	                      {-5.0f, -5.0f, -1.0f},
	                      {std::nanf(""), 1.0f, -1.0f},
	                      {1e-30f, 1e-30f, -1.0f},
	                      {24.0f, 24.0f, 1e-6f}};
	for (const Case& c : cases) {
		kuSurface_Patch patch = Curved3x3();
		patch.Subdivide(c.horz, c.vert, c.length, true);
		EXPECT_FALSE(patch.expanded);
		EXPECT_GE(patch.width, 3) << c.horz;
		EXPECT_LE(patch.width, kuSurface_Patch::MAX_SUBDIVIDED_SIZE) << c.horz;
		EXPECT_LE(patch.height, kuSurface_Patch::MAX_SUBDIVIDED_SIZE) << c.horz;
		EXPECT_EQ(patch.verts.Num(), patch.width * patch.height);
		EXPECT_EQ(patch.indexes.Num(), (patch.width - 1) * (patch.height - 1) * 6);
	}
}

TEST_F(SurfacePatchTest, RemoveLinearColumnsKeepsOnlyBentOnes) {
	// The middle column lies offset away from the line between its neighbours. The two values sit
	// on either side of the 0.2 at which a column counts as bent.
	for (float offset : {0.19f, 0.21f}) {
		kuSurface_Patch patch =
		    MakePatch(3, 2, [offset](int i, int j) { return kuVec3(10.0f * i, 10.0f * j, i == 1 ? offset : 0.0f); });
		patch.Expand();
		patch.RemoveLinearColumnsRows();
		patch.Collapse();
		EXPECT_EQ(patch.width, offset < 0.2f ? 2 : 3) << offset;
		EXPECT_EQ(patch.height, 2);
		// The end column survives in both cases and is the last point of the packed first row.
		EXPECT_EQ(patch.verts[patch.width - 1].xyz.x, 20.0f);
	}
}

TEST_F(SurfacePatchTest, PutOnCurveMovesSteeringPointsToTheirSpanMiddle) {
	kuSurface_Patch patch = Curved3x3();
	patch.Expand();
	patch.PutOnCurve();
	patch.Collapse();
	const kuSurface_Patch ctrl = Curved3x3();
	for (int j = 0; j < 3; j++) {
		for (int i = 0; i < 3; i++) {
			// Grid point i corresponds to parameter i / 2, so the ends stay and the middle moves.
			// The centre goes from a z of 2 to 1, and the middle of the first row from 6 to 3.
			const kuVec3 expected = BlockPoint(ctrl, 0, 0, i * 0.5f, j * 0.5f);
			EXPECT_NEAR(patch.verts[j * 3 + i].xyz.z, expected.z, 1e-5f) << i << "," << j;
		}
	}
}

TEST_F(SurfacePatchTest, NormalsOfAClosedTubeUseTheSeam) {
	// 9 columns around the z axis, the last repeating the first; rows up z
	const int columns = 9;
	kuSurface_Patch tube = MakePatch(columns, 3, [](int i, int j) {
		// The modulo gives the last column exactly the angle of the first, so the seam positions
		// are bit for bit equal rather than differing by rounding at a full turn.
		const float a = kuMath::TWO_PI * float(i % (columns - 1)) / float(columns - 1);
		return kuVec3(10.0f * std::cos(a), -10.0f * std::sin(a), 5.0f * j);
	});
	tube.GenerateNormals();
	float sign = 0.0f;
	for (int j = 0; j < 3; j++) {
		for (int i = 0; i < columns; i++) {
			const kuVec3 n = tube.verts[j * columns + i].GetNormal();
			const kuVec3& p = tube.verts[j * columns + i].xyz;
			const float radial = (n.x * p.x + n.y * p.y) / 10.0f;
			// The first vertex decides whether normals point in or out, and the rest must agree
			// with it; the test itself does not demand a direction.
			if (sign == 0.0f) {
				sign = radial > 0.0f ? 1.0f : -1.0f;
			}
			// Facets are 45 degrees apart. A seam normal taken from one adjoining facet would lean
			// 22.5 degrees, giving a cosine of about 0.924, and fall below this limit.
			EXPECT_GT(radial * sign, 0.95f) << i << "," << j;  // seam columns included
			EXPECT_NEAR(n.z, 0.0f, 0.02f) << i << "," << j;
		}
	}

	// a flat grid takes the plane normal everywhere
	kuSurface_Patch flat = Flat3x3();
	flat.GenerateNormals();
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(flat.verts[i].normal[2], 255);
	}
}

}  // namespace
