// Rotations: the turning sense against the engine's rotation, points and
// boxes turning toward walls and floors stopping at the angle computed in
// closed form, turns of 180 degrees and more split into steps, negative
// angles, the solvers against a double-precision root search, and random
// boxes in a generated room against a sampler of the arc.

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "cm/tests/CollisionModelFixture.h"
#include "kulib/Heap.h"

namespace {

const double kPi = 3.14159265358979323846;

// LoadWalls makes the scene that Turn queries by default. Expected angles are worked out in double
// and compared in degrees.
class CollisionRotationTest : public CollisionModelTest {
protected:
	// Walls facing the origin at y = -50 and y = 50 (|z| < 40) and a floor at z = -50.
	void LoadWalls() {
		LoadEmptyMap();
		kuMapEntity* walls = Entity({
		    BoxBrush(kuVec3(-200, -60, -40), kuVec3(200, -50, 40)),
		    BoxBrush(kuVec3(-200, 50, -40), kuVec3(200, 60, 40)),
		    BoxBrush(kuVec3(-200, -200, -60), kuVec3(200, 200, -50)),
		});
		cm_model_s* m = cm.CollisionModelForMapEntity(walls);
		// The model is used long after this, so it must not depend on the entity. Deleting before
		// the ASSERT frees the entity even when no model came back.
		Mem_Delete(walls);
		ASSERT_NE(m, nullptr);
		// The first model registered after the empty map has handle 0, which Turn uses by default.
		Register(m);
	}
	// start is where the shape's origin stands and origin is the pivot it turns about; they are
	// the same in the row where the box spins in place.
	trace_s Turn(const kuTraceModel* trm, const kuVec3& start, const kuVec3& origin, const kuVec3& axis, float angle,
	             int model = 0, const kuVec3& modelOrigin = vec3_origin, const kuMat3& modelAxis = mat3_identity) {
		trace_s tr;
		cm.Rotation(&tr, start, kuRotation(origin, axis, angle), trm, mat3_identity, CONTENTS_SOLID, model, modelOrigin,
		            modelAxis);
		return tr;
	}
	static double Degrees(double radians) { return radians * 180.0 / kPi; }
	kuTraceModel BoxTrm(float half) {
		kuTraceModel trm;
		trm.SetupBox(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
		return trm;
	}
};

TEST_F(CollisionRotationTest, TheTurningSenseIsTheEnginesRotation) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-1, 1);
	for (int i = 0; i < 50; i++) {
		kuVec3 axis(u(rng), u(rng), u(rng));
		axis.Normalize();
		const kuVec3 origin(u(rng) * 50, u(rng) * 50, u(rng) * 50);
		const kuVec3 p(u(rng) * 100, u(rng) * 100, u(rng) * 100);
		const float angle = u(rng) * 170;
		kuVec3 q = p;
		// Takes the tangent of half the angle, not the angle, and changes q in place. Limiting the
		// angle to 170 degrees keeps the tangent below 11.5; at 180 it would have no finite value.
		CM_RotatePoint(q, origin, axis, tanf(angle * kuMath::M_DEG2RAD * 0.5f));
		const kuVec3 r = kuRotation(origin, axis, angle) * p;
		EXPECT_TRUE(q.Compare(r, 1e-3f)) << q.ToString() << " vs " << r.ToString();
	}
}

TEST_F(CollisionRotationTest, PointsAndBoxesStopWhereTheClosedFormSays) {
	LoadWalls();
	// a point at radius 100 turning toward a plane 50 away keeps 0.25 from it
	const double point = Degrees(asin(49.75 / 100.0));
	// a box of half-size 8 centred at radius 100: its corner (108, -8) leads
	const double box = Degrees(asin(49.75 / sqrt(108.0 * 108.0 + 64.0)) - atan2(8.0, 108.0));
	// A positive turn about +z carries +x towards -y. The point needs asin(0.4975) = 29.84
	// degrees. The box corner (108, -8) lies at radius 108.30 and is already 4.24 degrees along,
	// so it needs asin(49.75 / 108.30) = 27.35 less 4.24, or 23.11 degrees.
	const kuTraceModel cube = BoxTrm(8);
	struct case_t {
		const char* what;
		bool isBox;
		kuVec3 start, origin, axis;
		float angle;
		// Negative turns have negative expectations, such as -29.84, so the loop takes only values
		// below -999 as no contact. A radius of 30 cannot reach the wall at 50, and the spinning
		// box's corners stay within 11.4 of its centre.
		double expected;  // degrees turned; < 0 for none
		kuVec3 normal;
	} cases[] = {
	    {"point, 90", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 90, point, kuVec3(0, 1, 0)},
	    {"point, 45", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 45, point, kuVec3(0, 1, 0)},
	    {"point, 179.9", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 179.9f, point, kuVec3(0, 1, 0)},
	    {"point, 180: two steps", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 180, point,
	     kuVec3(0, 1, 0)},
	    {"point, 359", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 359, point, kuVec3(0, 1, 0)},
	    {"point, 360", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 360, point, kuVec3(0, 1, 0)},
	    {"point, 720", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 720, point, kuVec3(0, 1, 0)},
	    {"point, -90: the other wall", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), -90, -point,
	     kuVec3(0, -1, 0)},
	    {"point, -90 about -z", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, -1), -90, -point,
	     kuVec3(0, 1, 0)},
	    {"point, -720", false, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), -720, -point, kuVec3(0, -1, 0)},
	    {"point about x toward the floor", false, kuVec3(0, 100, 0), kuVec3(0, 0, 0), kuVec3(1, 0, 0), 90, point,
	     kuVec3(0, 0, 1)},
	    {"point, origin off the plane of turning", false, kuVec3(100, 0, 0), kuVec3(0, 0, 30), kuVec3(0, 0, 1), 90,
	     point, kuVec3(0, 1, 0)},
	    {"point too near the axis", false, kuVec3(30, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 90, -1000, vec3_origin},
	    {"box, 90", true, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 90, box, kuVec3(0, 1, 0)},
	    {"box, 170", true, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 170, box, kuVec3(0, 1, 0)},
	    {"box, 360", true, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 360, box, kuVec3(0, 1, 0)},
	    {"box, -90", true, kuVec3(100, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), -90, -box, kuVec3(0, -1, 0)},
	    {"box spinning about its centre", true, kuVec3(0, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 1), 90, -1000,
	     vec3_origin},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		const trace_s tr = Turn(c.isBox ? &cube : nullptr, c.start, c.origin, c.axis, c.angle);
		if (c.expected < -999) {
			EXPECT_EQ(tr.fraction, 1.0f);
			const kuRotation whole(c.origin, c.axis, c.angle);
			EXPECT_TRUE(tr.endPos.Compare(whole * c.start, 1e-3f)) << tr.endPos.ToString();
			EXPECT_TRUE(tr.endAxis.Compare(whole.ToMat3(), 1e-4f));
			continue;
		}
		ASSERT_LT(tr.fraction, 1.0f);
		// The fraction is of the whole angle, so 720 degrees gives about 0.041 where 90 gives
		// 0.33. Multiplying back puts the tolerance in degrees for every row.
		EXPECT_NEAR(tr.fraction * c.angle, c.expected, 1e-3);
		EXPECT_TRUE(tr.contact.normal.Compare(c.normal, 1e-4f)) << tr.contact.normal.ToString();
		EXPECT_EQ(tr.contact.type, CONTACT_TRM_VERTEX);
		const kuRotation reached(c.origin, c.axis, tr.fraction * c.angle);
		EXPECT_TRUE(tr.endPos.Compare(reached * c.start, 1e-3f));
		// the reported point keeps the clearance from the plane it touches
		EXPECT_NEAR(tr.contact.point * tr.contact.normal - tr.contact.dist, 0.25f, 1e-3f);
	}
	// the same scene placed elsewhere and turned: the model's placement is taken into account
	const kuMat3 quarter = kuRotation(vec3_origin, kuVec3(0, 0, 1), 90).ToMat3();
	const kuVec3 shift(1000, 500, 0);
	const kuVec3 start = CM_Rotate(kuVec3(100, 0, 0), quarter) + shift;
	trace_s tr;
	// The pivot is the model's placed origin and the axis is z, which the quarter turn leaves
	// alone, so the angle to the wall is unchanged and only the normal turns.
	cm.Rotation(&tr, start, kuRotation(shift, kuVec3(0, 0, 1), 90), nullptr, mat3_identity, CONTENTS_SOLID, 0, shift,
	            quarter);
	ASSERT_LT(tr.fraction, 1.0f);
	EXPECT_NEAR(tr.fraction * 90, point, 1e-3);
	EXPECT_TRUE(tr.contact.normal.Compare(CM_Rotate(kuVec3(0, 1, 0), quarter), 1e-4f));
}

TEST_F(CollisionRotationTest, AnAngleOfZeroIsThePositionTest) {
	LoadWalls();
	const kuTraceModel cube = BoxTrm(8);
	// The box at the origin is free; at y -52 it spans -60 to -44 and overlaps the wall brush that
	// ends at -50.
	for (const kuVec3& p : {kuVec3(0, 0, 0), kuVec3(0, -52, 0)}) {
		trace_s tr, contents;
		cm.Rotation(&tr, p, kuRotation(vec3_origin, kuVec3(0, 0, 1), 0), &cube, mat3_identity, CONTENTS_SOLID, 0,
		            vec3_origin, mat3_identity);
		cm.ContentsTrm(&contents, p, &cube, mat3_identity, CONTENTS_SOLID, 0, vec3_origin, mat3_identity);
		EXPECT_EQ(tr.fraction, contents.fraction) << p.ToString();
		EXPECT_TRUE(tr.endPos.Compare(contents.endPos));
	}
}

TEST_F(CollisionRotationTest, BadHandlesLeaveTheResultsZero) {
	LoadWalls();
	struct case_t {
		int handle;
		const char* message;
	} cases[] = {{-1, "kuCollisionModelManagerLocal::Rotation180: invalid model handle\n"},
	             {5000, "kuCollisionModelManagerLocal::Rotation180: invalid model handle\n"},
	             {7, "kuCollisionModelManagerLocal::Rotation180: invalid model\n"}};
	for (const case_t& c : cases) {
		testCommon.Clear();
		for (float angle : {90.0f, 400.0f}) {
			testCommon.Clear();
			const trace_s tr = Turn(nullptr, kuVec3(100, 0, 0), vec3_origin, kuVec3(0, 0, 1), angle, c.handle);
			EXPECT_EQ(tr.fraction, 0.0f) << "the first step leaves the results zero";
			EXPECT_TRUE(tr.endPos.Compare(vec3_origin));
			// Comparing the whole output shows that the message is printed once. At 400 degrees,
			// which takes more than one step, the turn must therefore end after the first failed
			// step.
			EXPECT_EQ(testCommon.prints, c.message);
		}
	}
}

// The solvers against a root search in double precision on the same turning sense.
TEST_F(CollisionRotationTest, TheSolversAgreeWithARootSearch) {
	cm_traceWork_s tw{};
	auto setup = [&](const kuVec3& origin, const kuVec3& axis, float angle) {
		tw.origin = origin;
		tw.axis = axis;
		tw.angle = angle;
		// The solvers return the tangent of half the turning angle with its sign, so this unsigned
		// limit is compared with fabsf(t) below.
		tw.tanHalfAngle = fabsf(tanf(kuMath::PI / 360.0f * angle));
		kuVec3 left;
		const float d = axis.x * axis.x + axis.y * axis.y;
		// Picks a unit vector perpendicular to the axis. An axis along z has no x or y part to
		// normalise, so it gets (1, 0, 0); for +z the three rows then come out as the identity.
		left = d == 0.0f ? kuVec3(1, 0, 0) : kuVec3(-axis.y, axis.x, 0) * kuMath::InvSqrt(d);
		const kuVec3 down = left.Cross(axis);
		tw.matrix[0] = left;
		tw.matrix[1] = -down;
		tw.matrix[2] = axis;
	};
	// double-precision turn in the sense of (p - axis) x axis
	auto turn = [](const kuVec3& p, const kuVec3& o, const kuVec3& a, double theta) {
		// Splits the point into its height h along the axis and the part w across it, then turns w
		// towards w x axis. With axis +z, (1, 0, 0) goes to (0, -1, 0) after 90 degrees.
		const double v[3] = {p.x - o.x, p.y - o.y, p.z - o.z};
		const double h = v[0] * a.x + v[1] * a.y + v[2] * a.z;
		const double w[3] = {v[0] - h * a.x, v[1] - h * a.y, v[2] - h * a.z};
		const double x[3] = {w[1] * a.z - w[2] * a.y, w[2] * a.x - w[0] * a.z, w[0] * a.y - w[1] * a.x};
		std::array<double, 3> out;
		for (int i = 0; i < 3; i++) {
			out[i] = o[i] + h * a[i] + cos(theta) * w[i] + sin(theta) * x[i];
		}
		return out;
	};
	// Walks from 0 to end in 20000 steps until the sign of f changes, then halves that step 60
	// times. A negative end works too, as the steps then run downwards. Without a sign change it
	// returns 1e30, which callers test against 1e29.
	auto firstRoot = [](const std::function<double(double)>& f, double end) {
		const int steps = 20000;
		double prev = f(0);
		for (int i = 1; i <= steps; i++) {
			const double th = end * i / steps;
			const double cur = f(th);
			if ((prev > 0) != (cur > 0)) {
				double lo = end * (i - 1) / steps, hi = th;
				for (int k = 0; k < 60; k++) {
					const double mid = 0.5 * (lo + hi);
					if ((f(mid) > 0) == (prev > 0)) {
						lo = mid;
					} else {
						hi = mid;
					}
				}
				return 0.5 * (lo + hi);
			}
			prev = cur;
		}
		return 1e30;
	};
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-1, 1);
	int compared = 0;
	for (int i = 0; i < 200; i++) {
		kuVec3 axis(u(rng), u(rng), u(rng));
		axis.Normalize();
		const kuVec3 origin(u(rng) * 20, u(rng) * 20, u(rng) * 20);
		const float angle = u(rng) * 170;
		setup(origin, axis, angle);
		// a point against a plane
		const kuVec3 p(u(rng) * 60, u(rng) * 60, u(rng) * 60);
		kuVec3 n(u(rng), u(rng), u(rng));
		n.Normalize();
		// Puts the plane 10 to 30 units behind the point along n, so the turn starts clearly in
		// front of it.
		const kuPlane plane(n, n * p - 10 - 20 * fabsf(u(rng)));
		float t;
		const double theta = firstRoot(
		    [&](double th) {
			    const auto q = turn(p, origin, axis, th);
			    return n.x * q[0] + n.y * q[1] + n.z * q[2] + plane.d;
		    },
		    angle * kPi / 180);
		// A root past the end of the turn counts as none, because the search covers no more than
		// the turn itself.
		if (cm.RotatePointThroughPlane(&tw, p, plane, angle, 0, t) && fabsf(t) < tw.tanHalfAngle) {
			ASSERT_LT(theta, 1e29) << "the solver found a root the search did not";
			EXPECT_NEAR(t, tan(theta / 2), 1e-4) << i;
			compared++;
		} else {
			EXPECT_GT(fabs(theta), 1e29) << "the search found a root the solver did not, case " << i;
		}
		// an edge against an edge: the turning line meets the fixed one where their side changes
		const kuVec3 a(u(rng) * 60, u(rng) * 60, u(rng) * 60), b(u(rng) * 60, u(rng) * 60, u(rng) * 60);
		const kuVec3 c(u(rng) * 60, u(rng) * 60, u(rng) * 60), d(u(rng) * 60, u(rng) * 60, u(rng) * 60);
		kuPluecker frameLine;
		// Gives a point's coordinates in the turning frame, with the axis as third coordinate. The
		// moving edge is passed in this frame, but c and d stay in world space.
		auto frame = [&](const kuVec3& v) {
			const kuVec3 r = v - origin;
			return kuVec3(r * tw.matrix[0], r * tw.matrix[1], r * tw.matrix[2]);
		};
		frameLine.FromLine(frame(a), frame(b));
		const double edgeTheta = firstRoot(
		    [&](double th) {
			    const auto qa = turn(a, origin, axis, th), qb = turn(b, origin, axis, th);
			    // permuted inner product of line(qa, qb) and line(c, d), in double
			    const double l1[6] = {qa[0] * qb[1] - qb[0] * qa[1],
			                          qa[0] * qb[2] - qb[0] * qa[2],
			                          qa[0] - qb[0],
			                          qa[1] * qb[2] - qb[1] * qa[2],
			                          qa[2] - qb[2],
			                          qb[1] - qa[1]};
			    const double l2[6] = {(double)c.x * d.y - (double)d.x * c.y,
			                          (double)c.x * d.z - (double)d.x * c.z,
			                          (double)c.x - d.x,
			                          (double)c.y * d.z - (double)d.y * c.z,
			                          (double)c.z - d.z,
			                          (double)d.y - c.y};
			    // This is zero where the two lines meet and has opposite signs on either side, so
			    // the first sign change is the angle at which the edges' lines touch.
			    return l1[0] * l2[4] + l1[1] * l2[5] + l1[2] * l2[3] + l1[4] * l2[0] + l1[5] * l2[1] + l1[3] * l2[2];
		    },
		    angle * kPi / 180);
		if (cm.RotateEdgeThroughEdge(&tw, frameLine, c, d, 0, t) && fabsf(t) < tw.tanHalfAngle) {
			ASSERT_LT(edgeTheta, 1e29);
			// The tolerance grows with t because the half-angle tangent steepens: a tiny
			// difference in angle near 170 degrees makes a large one in t.
			EXPECT_NEAR(t, tan(edgeTheta / 2), 2e-3 * (1 + fabs(t))) << "edge case " << i;
			compared++;
		}
	}
	EXPECT_GT(compared, 100);
}

// Random boxes turning in a generated room of closed brushes (surfaces one-sided, so no open surface the box
// could pass from behind), against a sampler of their arc: the rotation never passes where the box overlaps
// the room, and stops no earlier than where a box grown by twice the clearance would.
TEST_F(CollisionRotationTest, RandomTurnsAgreeWithAnArcSampler) {
	const std::string path = root + "/B/base/maps/rot.map";
	// The script is named by a relative path, so the test has to run from the directory that holds
	// tools. It must succeed before the Parse below can find the map.
	ASSERT_EQ(system(("/usr/bin/python3 tools/make_cm_map.py '" + path + "' --scene solids").c_str()), 0);
	ASSERT_TRUE(mapFile.Parse("maps/rot"));
	cm.LoadMap(&mapFile);
	ASSERT_GE(cm.numModels, 1);
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> u(0, 1);
	int hits = 0, checked = 0;
	for (int i = 0; i < 200; i++) {
		const float half = 2 + 6 * u(rng);
		kuTraceModel trm;
		trm.SetupBox(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
		kuTraceModel grown;
		// Half a unit on every side, twice the 0.25 clearance.
		const float g = half + 0.5f;
		grown.SetupBox(kuBounds(kuVec3(-g, -g, -g), kuVec3(g, g, g)));
		const kuVec3 start(20 + 216 * u(rng), -100 + 200 * u(rng), 12 + 100 * u(rng));
		kuVec3 axis(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f);
		axis.Normalize();
		const kuVec3 origin = start + kuVec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f) * 80;
		const float angle = (u(rng) < 0.5f ? -1 : 1) * (20 + 150 * u(rng));
		// Tests the box in the pose it has after th degrees: its origin carried around the pivot
		// and its axes turned by the same rotation.
		auto overlaps = [&](const kuTraceModel& box, float th) {
			const kuRotation r(origin, axis, th);
			return cm.Contents(r * start, &box, r.ToMat3(), CONTENTS_SOLID, 0, vec3_origin, mat3_identity) != 0;
		};
		// Starts already close to the room are left out, since a turn from there may be stopped at
		// once.
		if (overlaps(grown, 0)) {
			continue;
		}
		checked++;
		trace_s tr;
		cm.Rotation(&tr, start, kuRotation(origin, axis, angle), &trm, mat3_identity, CONTENTS_SOLID, 0, vec3_origin,
		            mat3_identity);
		const float step = angle / 800;
		float firstTouch = 1e30f, firstGrown = 1e30f;
		for (int k = 1; k <= 800 && firstTouch > 1e29f; k++) {
			// The grown box is sampled first and contains the smaller one, so firstGrown is set no
			// later than firstTouch, before the loop can end.
			if (firstGrown > 1e29f && overlaps(grown, step * k)) {
				firstGrown = fabsf(step * k);
			}
			if (overlaps(trm, step * k)) {
				firstTouch = fabsf(step * k);
			}
		}
		const float reached = fabsf(tr.fraction * angle);
		SCOPED_TRACE(testing::Message() << "case " << i << " angle " << angle << " reached " << reached << " touch "
		                                << firstTouch << " grown " << firstGrown << " contact " << tr.contact.type
		                                << " normal " << tr.contact.normal.ToString() << " point "
		                                << tr.contact.point.ToString() << " start " << start.ToString() << " origin "
		                                << origin.ToString() << " axis " << axis.ToString(4) << " half " << half);
		if (firstTouch < 1e29f) {
			hits++;
			EXPECT_LT(tr.fraction, 1.0f);
			// The samples lie up to 170 / 800 = 0.21 degrees apart, so the first one that overlaps
			// may come after the true touch; one step is allowed for that.
			EXPECT_LE(reached, firstTouch + fabsf(step));
		}
		if (tr.fraction < 1.0f) {
			// If the grown box overlapped nowhere up to the end of the sampling, firstGrown is
			// still 1e30 and any stop fails, so a turn halted in open space is caught.
			EXPECT_GE(reached, firstGrown - fabsf(step) - 0.05f) << "stopped before any box of twice the clearance";
		}
	}
	EXPECT_GT(checked, 30);
	EXPECT_GT(hits, 5);
}

TEST_F(CollisionRotationTest, ARotationAllocatesNothing) {
	LoadWalls();
	const kuTraceModel cube = BoxTrm(8);
	trace_s tr;
	Turn(&cube, kuVec3(100, 0, 0), vec3_origin, kuVec3(0, 0, 1), 90);  // the first use sets the records up
	Mem_TestFailAllocation(1);
	// Two whole turns go through the splitting into steps as well, not just one short rotation.
	tr = Turn(&cube, kuVec3(100, 0, 0), vec3_origin, kuVec3(0, 0, 1), 720);
	// Read before the setting is cleared, and checked after it, so a report by the test framework
	// is not made to fail.
	const bool allocated = Mem_TestAllocationFailed();
	Mem_TestFailAllocation(0);
	EXPECT_FALSE(allocated);
	// Shows that the turn was stopped by a wall, so making a contact was part of what ran without
	// allocating.
	EXPECT_LT(tr.fraction, 1.0f);
}

}  // namespace
