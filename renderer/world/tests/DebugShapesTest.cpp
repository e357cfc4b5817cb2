// The render world's debug shapes: the lines each one gives, through the world's own DebugLine.

#include <gtest/gtest.h>

#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Lib.h"
#include "kulib/geometry/Box.h"
#include "kulib/geometry/Sphere.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Keeps the lines it is handed instead of queueing them.
class LineWorld : public kuRenderWorldLocal {
public:
	struct line_t {
		kuVec4 color;
		kuVec3 start, end;
		int lifetime;
		bool depthTest;
	};
	// Kept in the order the shapes emit them, which lets the tests below pick out a line by its
	// index.
	std::vector<line_t> lines;
	// The shapes draw through this virtual call, so overriding it catches their lines before they
	// reach the global debug lists.
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime,
	               const bool depthTest) override {
		lines.push_back({color, start, end, lifetime, depthTest});
	}
};

class DebugShapesTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
	}
	void TearDown() override {
		// The cvar is global, and 120 is the step that the arrow checks outside the table rely on.
		r_debugArrowStep.SetInteger(120);
		DeclTest::TearDown();
	}
	static bool Near(const kuVec3& a, const kuVec3& b) { return (a - b).Length() < 1e-3f; }
	LineWorld world;
};

TEST_F(DebugShapesTest, EachShapeGivesItsLines) {
	kuFixedWinding square;
	for (const kuVec3& p : {kuVec3(0, 0, 0), kuVec3(1, 0, 0), kuVec3(1, 1, 0), kuVec3(0, 1, 0)}) {
		square.AddPoint(p);
	}
	kuFixedWinding one;
	one.AddPoint(kuVec3(1, 2, 3));
	// Cleared bounds are inside out, with the minimum above the maximum, and must draw nothing
	// instead of a huge box.
	kuBounds cleared;
	cleared.Clear();
	// An arrow is one shaft line plus two lines per head step, with 360 / arrowStep steps rounded
	// up. Step 120 gives 3 steps and 7 lines, and step 11 gives 33 steps and 67 lines. At step 10
	// the head is left out and the shaft remains. A cone to a point has 18 steps of 2 lines, and a
	// truncated one has a third line for each step, which makes 54.
	struct Case {
		const char* what;
		int arrowStep;
		std::function<void()> draw;
		size_t lines;
		bool depthTest;
	} cases[] = {
	    {"bounds", 120, [&] { world.DebugBounds(colorRed, kuBounds(kuVec3(0, 0, 0), kuVec3(1, 2, 3))); }, 12, false},
	    {"cleared bounds", 120, [&] { world.DebugBounds(colorRed, cleared); }, 0, false},
	    {"box", 120, [&] { world.DebugBox(colorRed, kuBox(kuVec3(0, 0, 0), kuVec3(1, 2, 3), mat3_identity)); }, 12,
	     false},
	    {"winding", 120, [&] { world.DebugWinding(colorRed, square, kuVec3(0, 0, 0), mat3_identity, 0, true); }, 4,
	     true},
	    {"winding of one point", 120, [&] { world.DebugWinding(colorRed, one, kuVec3(0, 0, 0), mat3_identity); }, 0,
	     false},
	    {"circle of 7 steps", 120,
	     [&] { world.DebugCircle(colorRed, kuVec3(0, 0, 0), kuVec3(0, 0, 1), 5, 7, 0, true); }, 7, true},
	    {"circle of no steps", 120, [&] { world.DebugCircle(colorRed, kuVec3(0, 0, 0), kuVec3(0, 0, 1), 5, 0); }, 0,
	     false},
	    {"sphere", 120, [&] { world.DebugSphere(colorRed, kuSphere(kuVec3(1, 2, 3), 4), 0, true); }, 1152, true},
	    {"cone to a point", 120, [&] { world.DebugCone(colorRed, kuVec3(0, 0, 0), kuVec3(0, 0, 10), 0, 3); }, 36,
	     false},
	    {"truncated cone", 120, [&] { world.DebugCone(colorRed, kuVec3(0, 0, 0), kuVec3(0, 0, 10), 1, 3); }, 54, false},
	    {"arrow, default step", 120, [&] { world.DebugArrow(colorRed, kuVec3(0, 0, 0), kuVec3(10, 0, 0), 2); }, 7,
	     false},
	    {"arrow without a head", 10, [&] { world.DebugArrow(colorRed, kuVec3(0, 0, 0), kuVec3(10, 0, 0), 2); }, 1,
	     false},
	    {"arrow of 33 head steps", 11, [&] { world.DebugArrow(colorRed, kuVec3(0, 0, 0), kuVec3(10, 0, 0), 2); }, 67,
	     false},
	    {"axis", 120, [&] { world.DebugAxis(kuVec3(0, 0, 0), mat3_identity); }, 42, false},
	};
	for (const Case& c : cases) {
		world.lines.clear();
		// Set for each case, because the step an earlier case chose would otherwise carry over and
		// change the arrow and axis counts.
		r_debugArrowStep.SetInteger(c.arrowStep);
		c.draw();
		EXPECT_EQ(world.lines.size(), c.lines) << c.what;
		for (const LineWorld::line_t& l : world.lines) {
			EXPECT_EQ(l.depthTest, c.depthTest) << c.what;
		}
	}
}

TEST_F(DebugShapesTest, ACircleOfFourStepsIsASquareThroughUpLeftDownRight) {
	world.DebugCircle(colorGreen, kuVec3(1, 2, 3), kuVec3(1, 0, 0), 2, 4, 500);
	ASSERT_EQ(world.lines.size(), 4u);
	// across +x: left (0, 1, 0) and up (0, 0, 1)
	const kuVec3 corners[5] = {{1, 2, 5}, {1, 4, 3}, {1, 2, 1}, {1, 0, 3}, {1, 2, 5}};
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(Near(world.lines[i].start, corners[i])) << i;
		EXPECT_TRUE(Near(world.lines[i].end, corners[i + 1])) << i;
		EXPECT_EQ(world.lines[i].lifetime, 500);
		EXPECT_EQ(world.lines[i].color, colorGreen);
	}
}

TEST_F(DebugShapesTest, ShapesPlaceTheirLinesWhereTheirFormulasSay) {
	// bounds corners follow the cube's loop: 0..3 the bottom face, each k + 4 over k
	world.DebugBounds(colorRed, kuBounds(kuVec3(0, 0, 0), kuVec3(1, 2, 3)), kuVec3(10, 0, 0));
	ASSERT_EQ(world.lines.size(), 12u);
	EXPECT_TRUE(Near(world.lines[0].start, kuVec3(10, 0, 0)));
	EXPECT_TRUE(Near(world.lines[0].end, kuVec3(11, 0, 0)));
	EXPECT_TRUE(Near(world.lines[2].end, kuVec3(10, 0, 3)));

	// a point cone: every lateral line ends at the apex, every base point lies at the other radius around the top
	world.lines.clear();
	world.DebugCone(colorRed, kuVec3(0, 0, 0), kuVec3(0, 0, 10), 0, 3);
	// The lines come in pairs: the first ends at a point on the circle of radius 3 around (0, 0,
	// 10), and the second runs from that point to the apex at the origin.
	for (size_t i = 0; i < world.lines.size(); i += 2) {
		const kuVec3 base = world.lines[i].end;
		EXPECT_NEAR((base - kuVec3(0, 0, 10)).Length(), 3.0f, 1e-3f);
		EXPECT_TRUE(Near(world.lines[i + 1].start, base));
		EXPECT_TRUE(Near(world.lines[i + 1].end, kuVec3(0, 0, 0)));
	}

	// the sphere's lattice stays on the sphere
	world.lines.clear();
	world.DebugSphere(colorRed, kuSphere(kuVec3(1, 2, 3), 4));
	for (const LineWorld::line_t& l : world.lines) {
		EXPECT_NEAR((l.start - kuVec3(1, 2, 3)).Length(), 4.0f, 2e-3f);
		EXPECT_NEAR((l.end - kuVec3(1, 2, 3)).Length(), 4.0f, 2e-3f);
	}

	// the arrow's head points lie size back from the end, half size off the line
	world.lines.clear();
	world.DebugArrow(colorRed, kuVec3(0, 0, 0), kuVec3(10, 0, 0), 4);
	ASSERT_EQ(world.lines.size(), 7u);
	for (size_t i = 1; i < world.lines.size(); i += 2) {
		const kuVec3 head = world.lines[i].start;
		EXPECT_NEAR(head.x, 6.0f, 1e-4f);
		EXPECT_NEAR(kuVec3(0, head.y, head.z).Length(), 2.0f, 1e-3f);
		EXPECT_TRUE(Near(world.lines[i].end, kuVec3(10, 0, 0)));
	}

	// the winding placed by origin and axis, closed from its last point
	kuFixedWinding w;
	w.AddPoint(kuVec3(1, 0, 0));
	w.AddPoint(kuVec3(0, 1, 0));
	world.lines.clear();
	world.DebugWinding(colorRed, w, kuVec3(5, 5, 5), kuMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
	ASSERT_EQ(world.lines.size(), 2u);
	EXPECT_TRUE(Near(world.lines[0].start, kuVec3(4, 5, 5)));
	EXPECT_TRUE(Near(world.lines[0].end, kuVec3(5, 6, 5)));
}

TEST_F(DebugShapesTest, ClearingLinesEmptiesTheTextsButNotThePolygons) {
	kuRenderWorldLocal real;
	// The lists are global to the process, so they are emptied before anything is counted.
	RB_ClearDebugLines(0);
	RB_ClearDebugText(0);
	RB_ClearDebugPolygons(0);
	// Sets the time from which later lines count their lifetimes. A line of lifetime 0 then ends
	// at 1000 and one of lifetime 1000 ends at 2000.
	real.DebugClearLines(1000);
	kuFixedWinding tri;
	for (const kuVec3& p : {kuVec3(0, 0, 0), kuVec3(1, 0, 0), kuVec3(1, 1, 0)}) {
		tri.AddPoint(p);
	}
	real.DebugLine(colorRed, kuVec3(0, 0, 0), kuVec3(1, 0, 0), 0);
	real.DebugLine(colorRed, kuVec3(0, 0, 0), kuVec3(1, 0, 0), 1000);
	real.DrawTextA("x", kuVec3(0, 0, 0), 1, colorRed, mat3_identity, 1, 0);
	real.DebugPolygon(colorRed, tri, 0);
	real.DebugSphere(colorRed, kuSphere(kuVec3(0, 0, 0), 1));
	EXPECT_EQ(rb_numDebugLines, 2 + 1152);
	// Drops the lines whose end time is 1000 or less: the first one and the sphere's 1152. The
	// polygon stays, because it has a clear call of its own.
	real.DebugClearLines(1000);
	EXPECT_EQ(rb_numDebugLines, 1) << "only the line of lifetime 1000 outlives a clear at its start time";
	EXPECT_EQ(rb_numDebugText, 0);
	EXPECT_EQ(rb_numDebugPolygons, 1);
	// One unit before the end time the line must still be there, and at 2000 exactly it goes, so
	// the end time itself counts as expired.
	real.DebugClearLines(1999);
	EXPECT_EQ(rb_numDebugLines, 1);
	real.DebugClearLines(2000);
	EXPECT_EQ(rb_numDebugLines, 0);
	real.DebugClearPolygons(0);
	EXPECT_EQ(rb_numDebugPolygons, 0);
}

}  // namespace
