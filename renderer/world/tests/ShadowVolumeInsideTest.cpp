// The eye against shadow volumes: the bounds test, the precise test on near caps, the thickened segment
// against a triangle and the distance between segments.

#include <gtest/gtest.h>

#include <vector>

#include "renderer/world/ShadowVolume.h"

namespace {

// Results are squared distances. The skew pair is 2 apart in z, so it wants 4. In the third case
// the nearest point of the first segment is held at its end x = 1, 2 short of x = 3, again 4. With
// parallel or point segments the two start points are compared: 5 along x and 1 along y give 25 +
// 1 = 26, though the segments run only 1 apart.
TEST(ShadowVolumeInsideTest, SegmentDistances) {
	struct distanceCase_t {
		const char* name;
		kuVec3 a0, a1, b0, b1;
		float want;
	} cases[] = {
	    {"crossing", kuVec3(-1, 0, 0), kuVec3(1, 0, 0), kuVec3(0, -1, 0), kuVec3(0, 1, 0), 0.0f},
	    {"skew, one above the other", kuVec3(-1, 0, 0), kuVec3(1, 0, 0), kuVec3(0, -1, 2), kuVec3(0, 1, 2), 4.0f},
	    {"closest beyond an end", kuVec3(0, 0, 0), kuVec3(1, 0, 0), kuVec3(3, -1, 0), kuVec3(3, 1, 0), 4.0f},
	    {"parallel: only the starts", kuVec3(0, 0, 0), kuVec3(10, 0, 0), kuVec3(5, 1, 0), kuVec3(15, 1, 0), 26.0f},
	    {"a point segment: only the starts", kuVec3(0, 0, 0), kuVec3(0, 0, 0), kuVec3(3, 4, 0), kuVec3(3, 5, 0), 25.0f},
	};
	for (const distanceCase_t& c : cases) {
		EXPECT_NEAR(R_SegmentToSegmentDistanceSquare(c.a0, c.a1, c.b0, c.b1), c.want, 1e-4f) << c.name;
	}
}

// With r = 1 the edge from v0 to v1 lies on y = 0, so a segment at y = -0.9 hits without crossing
// the face and one at y = -1.1 misses. The segment ending at z = -2 is still 2 from the face, more
// than r. Winding does not matter: both directions through the face hit.
TEST(ShadowVolumeInsideTest, TheSegmentThickenedBySphereAgainstATriangle) {
	const kuVec3 v0(0, 0, 0), v1(10, 0, 0), v2(0, 10, 0);
	const float r = 1.0f;
	struct hitCase_t {
		const char* name;
		kuVec3 start, end;
		bool hit;
	} cases[] = {
	    {"through the face", kuVec3(2, 2, -5), kuVec3(2, 2, 5), true},
	    {"through the face from the other side", kuVec3(2, 2, 5), kuVec3(2, 2, -5), true},
	    {"stops short of the face", kuVec3(2, 2, -5), kuVec3(2, 2, -2), false},
	    {"0.9 r beside an edge", kuVec3(5, -0.9f, -5), kuVec3(5, -0.9f, 5), true},
	    {"1.1 r beside every edge", kuVec3(5, -1.1f, -5), kuVec3(5, -1.1f, 5), false},
	};
	for (const hitCase_t& c : cases) {
		// The function takes a unit direction and the length beside the end points, so all four
		// must describe the same segment.
		kuVec3 dir = c.end - c.start;
		const float length = dir.Normalize();
		EXPECT_EQ(R_LineIntersectsTriangleExpandedWithSphere(c.start, c.end, dir, length, r, v0, v1, v2), c.hit)
		    << c.name;
	}
	// a flat triangle is never crossed, but its edges still count
	const kuVec3 d0(0, 0, 0), d1(10, 0, 0), d2(5, 0, 0);
	const kuVec3 up(0, 0, 1);
	// The segment passes 0.5 from the edges along y = 0, inside r. At y = 3, below, it is outside.
	EXPECT_TRUE(
	    R_LineIntersectsTriangleExpandedWithSphere(kuVec3(5, 0.5f, -5), kuVec3(5, 0.5f, 5), up, 10.0f, r, d0, d1, d2));
	EXPECT_FALSE(
	    R_LineIntersectsTriangleExpandedWithSphere(kuVec3(5, 3, -5), kuVec3(5, 3, 5), up, 10.0f, r, d0, d1, d2));
}

// Radius 2 grows the box from 10 to 12 on each side, and a point exactly on the grown face still
// counts. From (300, 0, 0) the segment to the light is at about x = 264 when it comes down to z =
// 12, far outside.
TEST(ShadowVolumeInsideTest, ThePotentialTestUsesTheGrownBoundsAndTheSegment) {
	const kuBounds occluder(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	const kuVec3 light(0, 0, 100);
	struct potentialCase_t {
		const char* name;
		kuVec3 view;
		bool maybe;
	} cases[] = {
	    {"eye within the radius", kuVec3(11, 0, 0), true},
	    {"segment through the bounds", kuVec3(0, 0, -200), true},
	    {"far to the side", kuVec3(300, 0, 0), false},
	    {"touching the grown bounds", kuVec3(12, 0, 0), true},
	};
	for (const potentialCase_t& c : cases) {
		EXPECT_EQ(R_ViewPotentiallyInsideInfiniteShadowVolume(occluder, light, c.view, 2.0f), c.maybe) << c.name;
	}
	EXPECT_TRUE(R_ViewPotentiallyInsideInfiniteShadowVolume(occluder, kuVec3(0, 0, 5), kuVec3(300, 0, 0), 2.0f))
	    << "the light itself within the bounds";
}

// A near cap: one triangle at z = 0 with its shadow vertices; the light above it.
struct capVolume_t {
	std::vector<kuShadowVert> verts;
	std::vector<uint16_t> indexes = {0, 2, 4};  // the w 1 corners
	std::vector<uint8_t> scratch;
	capVolume_t() {
		// Each corner k is stored twice, with w 1 at index 2k and w 0 at 2k + 1, so even indexes
		// name the near cap and odd ones the projected vertices.
		for (const kuVec3& p : {kuVec3(-10, -10, 0), kuVec3(10, -10, 0), kuVec3(0, 10, 0)}) {
			kuShadowVert v;
			v.xyzw.Set(p.x, p.y, p.z, 1.0f);
			verts.push_back(v);
			v.xyzw.w = 0.0f;
			verts.push_back(v);
		}
		// One scratch byte for each vertex, six here.
		scratch.resize(verts.size());
	}
	bool Inside(const kuVec3& light, const kuVec3& view, float radius) {
		return R_ViewInsideShadowVolume(scratch.data(), verts.data(), (int)verts.size(), indexes.data(),
		                                (int)indexes.size(), light, view, radius);
	}
};

TEST(ShadowVolumeInsideTest, ThePreciseTestLooksForANearCapOnTheWayToTheLight) {
	capVolume_t cap;
	const kuVec3 light(0, 0, 100);
	struct insideCase_t {
		const char* name;
		kuVec3 light, view;
		bool inside;
	} cases[] = {
	    {"under the cap", light, kuVec3(0, -2, -30), true},
	    {"beside it, segment clear", light, kuVec3(40, 0, -30), false},
	    {"wholly behind the eye", light, kuVec3(0, 0, 200), false},
	    {"0.9 r from the cap's edge", kuVec3(0, -10.9f, 100), kuVec3(0, -10.9f, -5), true},
	    {"1.1 r from every edge", kuVec3(0, -11.1f, 100), kuVec3(0, -11.1f, -5), false},
	};
	// Under the cap, the segment crosses z = 0 at about y = -1.5, within the triangle. With the
	// eye at z = 200 it spans z 100 to 200 and never comes down to the cap.
	for (const insideCase_t& c : cases) {
		EXPECT_EQ(cap.Inside(c.light, c.view, 1.0f), c.inside) << c.name;
	}
	// only near caps count: the same triangle through projected vertices is ignored
	cap.indexes = {1, 3, 5};
	EXPECT_FALSE(cap.Inside(light, kuVec3(0, -2, -30), 1.0f));
	// Back to the near cap, which the checks below need.
	cap.indexes = {0, 2, 4};
	// the eye at the light: a point segment hits the cap only within the radius of a corner
	EXPECT_TRUE(cap.Inside(kuVec3(10, -10, 0.5f), kuVec3(10, -10, 0.5f), 1.0f));
	// The face is only 0.5 away, but the nearest corner is about 10 away, beyond the radius.
	EXPECT_FALSE(cap.Inside(kuVec3(0, 0, 0.5f), kuVec3(0, 0, 0.5f), 1.0f)) << "over the face, far from corners";
}

}  // namespace
